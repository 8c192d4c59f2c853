#include "fuzz/mixer/mixer_inputs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Built once per reader: FUZZ_CHECK names the check of mixer_inputs.h.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString broken = FUZZ_CHECK(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "broken: %s\n", broken.toUtf8().constData());
        std::abort();
    }
    return 0;
}
