#pragma once

#include "host/ndi/ndi_runtime_api.h"

#include <QStringList>

// The runtime's entry points once resolved; the three optional ones may be null.
struct NdiEntryPoints {
    ndi::InitializeFn initialize = nullptr;
    ndi::DestroyFn destroy = nullptr;
    ndi::FindCreateV2Fn findCreate = nullptr;
    ndi::FindDestroyFn findDestroy = nullptr;
    ndi::FindWaitForSourcesFn findWaitForSources = nullptr;
    ndi::FindGetCurrentSourcesFn findGetCurrentSources = nullptr;
    ndi::RecvCreateV3Fn recvCreate = nullptr;
    ndi::RecvDestroyFn recvDestroy = nullptr;
    ndi::RecvCaptureV2Fn recvCapture = nullptr;
    ndi::RecvFreeVideoV2Fn recvFreeVideo = nullptr;
};

// The NDI runtime library, looked for only when first needed: the studio
// starts and works on machines without it.
class NdiRuntime {
public:
    // `candidates`: library names or paths, tried in order.
    explicit NdiRuntime(QStringList candidates);
    ~NdiRuntime();
    NdiRuntime(const NdiRuntime&) = delete;
    NdiRuntime& operator=(const NdiRuntime&) = delete;

    // Loads, resolves and initialises the runtime unless that already
    // succeeded. A failed attempt is tried afresh on the next call.
    bool ensureReady();
    bool ready() const { return ready_; }
    const NdiEntryPoints& api() const { return api_; }
    // Tears the runtime down as it asks (after every finder and receiver is
    // gone), then lets the library go.
    void unload();

private:
    bool resolve();

    QStringList candidates_;
    void* library_ = nullptr;
    NdiEntryPoints api_;
    bool ready_ = false;
};

// Where the runtime is looked for on this platform, in order.
QStringList ndiRuntimeCandidates();

// The platform's loader, one small file per platform.
namespace ndi_library {
void* open(const QString& nameOrPath);
void* symbol(void* library, const char* name);
void close(void* library);
}  // namespace ndi_library
