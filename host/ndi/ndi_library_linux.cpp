// Linux form of loading the NDI runtime: the shared object by its sonames on
// the library search path, then in the folders its installers use.
#include "host/ndi/ndi_runtime.h"

#include <QFile>

#include <dlfcn.h>

QStringList ndiRuntimeCandidates() {
    QStringList candidates;
    // A runtime named for this studio (a test or demo stand-in) comes first.
    const QString chosen = qEnvironmentVariable("VELTRANE_NDI_RUNTIME");
    if (!chosen.isEmpty()) candidates << chosen;
    candidates << QStringLiteral("libndi.so.6") << QStringLiteral("libndi.so.5");
    for (const char* folder : {"/usr/local/lib/", "/opt/ndi/lib/"})
        for (const char* name : {"libndi.so.6", "libndi.so.5"})
            candidates << QString::fromLatin1(folder) + QString::fromLatin1(name);
    return candidates;
}

namespace ndi_library {

void* open(const QString& nameOrPath) {
    return dlopen(QFile::encodeName(nameOrPath).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

}  // namespace ndi_library
