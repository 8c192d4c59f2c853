/*
 * Loads the NDI runtime on demand from a list of candidates, fills the entry-point table from its
 * exports and initialises it; any failure unloads everything, so the next ensureReady starts from
 * scratch.
 */
#include "host/ndi/ndi_runtime.h"

#include <utility>

NdiRuntime::NdiRuntime(QStringList candidates) : candidates_(std::move(candidates)) {}

NdiRuntime::~NdiRuntime() { unload(); }

bool NdiRuntime::ensureReady() {
    if (ready_) return true;
    // The first candidate that opens is used; later ones are not tried, even if this one then
    // fails to resolve.
    for (const QString& candidate : candidates_) {
        library_ = ndi_library::open(candidate);
        if (library_) break;
    }
    if (!library_) return false;
    // initialize is called only when every required symbol resolved.
    ready_ = resolve() && api_.initialize();
    if (!ready_) unload();
    return ready_;
}

bool NdiRuntime::resolve() {
    // The slot's own pointer type, deduced here, is the type the symbol is cast to.
    auto find = [this]<class Fn>(Fn& slot, const char* name) {
        slot = reinterpret_cast<Fn>(ndi_library::symbol(library_, name));
        return slot != nullptr;
    };
    // These three may be missing; their callers check for null.
    find(api_.destroy, "NDIlib_destroy");
    find(api_.findDestroy, "NDIlib_find_destroy");
    find(api_.recvDestroy, "NDIlib_recv_destroy");
    // Every one of these is needed; evaluate all so the table is complete.
    const bool required[] = {
        find(api_.initialize, "NDIlib_initialize"),
        find(api_.findCreate, "NDIlib_find_create_v2"),
        find(api_.findWaitForSources, "NDIlib_find_wait_for_sources"),
        find(api_.findGetCurrentSources, "NDIlib_find_get_current_sources"),
        find(api_.recvCreate, "NDIlib_recv_create_v3"),
        find(api_.recvCapture, "NDIlib_recv_capture_v2"),
        find(api_.recvFreeVideo, "NDIlib_recv_free_video_v2"),
    };
    for (bool found : required)
        if (!found) return false;
    return true;
}

void NdiRuntime::unload() {
    // destroy is called only when initialise succeeded.
    if (ready_ && api_.destroy) api_.destroy();
    ready_ = false;
    // The table is cleared, so that no pointer into the released library remains.
    api_ = {};
    if (library_) ndi_library::close(std::exchange(library_, nullptr));
}
