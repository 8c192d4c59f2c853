/*
 * libFuzzer entry: runs the scripture check and aborts, printing the broken property, so the
 * fuzzer records the input.
 */
#include "fuzz/scripture/scripture_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString broken =
        checkScriptureInput(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "broken: %s\n", broken.toUtf8().constData());
        std::abort();
    }
    return 0;
}
