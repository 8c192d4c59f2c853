// The runtime entry points the studio uses, served from the environment's source script. Each
// misuse the studio must never commit (a receiver destroyed mid-capture,
// frames not returned, the library unloaded with a receiver alive) is written
// to the journal as an "error" line for tests to find.
#include "host/ndi/ndi_runtime_api.h"
#include "tools/ndi_standin/pictures.h"
#include "tools/ndi_standin/source_script.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// C names with default visibility, so a loader that looks the entry points up by name finds them.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::mutex g_journalMutex;
// The unload check reads these counters: live receivers, and successful initialize calls against
// destroy calls.
std::atomic<int> g_liveReceivers{0};
std::atomic<int> g_initialized{0};
std::atomic<int> g_destroyed{0};

// One line to $VELTRANE_NDI_STANDIN_JOURNAL, when it is set.
void journal(const std::string& line) {
    // The variable is read on every call, so a test may set or change it at any time. When it is
    // unset or empty, nothing is written. The mutex keeps lines from different threads whole
    // within this process.
    const char* path = std::getenv("VELTRANE_NDI_STANDIN_JOURNAL");
    if (!path || !*path) return;
    std::lock_guard lock(g_journalMutex);
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Read again on every call, so each finder and receiver sees the sources as the environment
// describes them at that moment. parseSources drops malformed entries.
std::vector<standin::SourceScript> scriptedSources() {
    const char* text = std::getenv("VELTRANE_NDI_STANDIN_SOURCES");
    return standin::parseSources(text ? text : "");
}

// `sources` holds c_str pointers into `names` and `urls`, so those two vectors must not change
// once `sources` is filled.
struct Finder {
    std::vector<std::string> names;
    std::vector<std::string> urls;
    std::vector<ndi::Source> sources;
    bool announced = false;
};

struct Receiver {
    standin::SourceScript source;
    bool silent = false;  // a name nobody publishes: connected, but no video ever
    Clock::time_point connectedAt = Clock::now();
    Clock::time_point nextFrame = Clock::now();
    std::int64_t frame = 0;
    std::atomic<int> capturing{0};
    std::atomic<long> captures{0};
    std::atomic<int> outstanding{0};
};

// Video pauses from `stop` until `resume`, counted from the connect, and `stop` without `resume`
// pauses for ever. With stop=2000 and resume=5000, since=3000 is paused and since=5000 is not.
bool paused(const Receiver& r, milliseconds since) {
    if (r.silent) return true;
    if (!r.source.stop || since < *r.source.stop) return false;
    return !r.source.resume || since < *r.source.resume;
}

// Gone answers at once with nothing. When the source is paused, there is no frame buffer, or the
// next frame falls after the timeout, it sleeps out the whole timeout and returns nothing.
// Otherwise it sleeps until the frame is due and paints it.
ndi::FrameType capture(Receiver& r, ndi::VideoFrame* video, std::uint32_t timeoutMs) {
    ++r.captures;
    if (r.source.kind == standin::PictureKind::Gone) return ndi::kFrameNone;
    const auto now = Clock::now();
    const auto limit = now + milliseconds(timeoutMs);
    const auto since = std::chrono::duration_cast<milliseconds>(now - r.connectedAt);
    if (paused(r, since) || r.nextFrame > limit || !video) {
        std::this_thread::sleep_until(limit);
        return ndi::kFrameNone;
    }
    const auto due = r.nextFrame;
    std::this_thread::sleep_until(due);
    // At 30 fps the period is a thirtieth of a second. If capture last ran 1 s ago, nextFrame +
    // period is still in the past, so the max gives now − period. One frame is served at once, and
    // then pacing resumes instead of 30 frames arriving back to back.
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / r.source.fps;
    // A source that fell behind does not burst to catch up.
    r.nextFrame = std::max(r.nextFrame + period, Clock::now() - period);

    const int w = r.source.width, h = r.source.height;
    // For 1280×720 this is 3,686,400 bytes. The buffer is released only by
    // NDIlib_recv_free_video_v2 with free(), and until then it counts as outstanding.
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(std::size_t(w) * h * 4));
    if (!pixels) return ndi::kFrameNone;
    standin::paintFrame(r.source, r.frame,
                        std::chrono::duration_cast<milliseconds>(due - r.connectedAt), pixels);
    *video = ndi::VideoFrame{};
    video->xres = w;
    video->yres = h;
    // Every kind paints all four bytes, but only Alpha announces the alpha byte as meaningful.
    video->fourCc =
        r.source.kind == standin::PictureKind::Alpha ? ndi::kFourCcBgra : ndi::kFourCcBgrx;
    // The rate is expressed as a fraction, so 30 fps becomes 30000/1000.
    video->frameRateN = r.source.fps * 1000;
    video->frameRateD = 1000;
    video->pictureAspectRatio = float(w) / float(h);
    video->frameFormatType = ndi::kFrameFormatProgressive;
    video->data = pixels;
    video->lineStrideInBytes = w * 4;
    ++r.frame;
    ++r.outstanding;
    return ndi::kFrameVideo;
}

}  // namespace

// Initialization fails only when the variable is exactly "fail". A refused call is not counted, so
// it needs no matching destroy.
STANDIN_EXPORT bool NDIlib_initialize() {
    const char* init = std::getenv("VELTRANE_NDI_STANDIN_INIT");
    const bool ok = !(init && std::strcmp(init, "fail") == 0);
    journal(ok ? "initialize" : "initialize refused");
    if (ok) ++g_initialized;
    return ok;
}

STANDIN_EXPORT void NDIlib_destroy() {
    journal("destroy");
    ++g_destroyed;
}

// All names and urls are pushed before any c_str pointer is taken, because growing the string
// vectors could move the strings.
STANDIN_EXPORT ndi::Finder NDIlib_find_create_v2(const ndi::FinderSettings*) {
    auto* finder = new Finder;
    for (const auto& s : scriptedSources()) {
        finder->names.push_back(s.name);
        finder->urls.push_back(s.url);
    }
    for (std::size_t i = 0; i < finder->names.size(); ++i)
        finder->sources.push_back({finder->names[i].c_str(), finder->urls[i].c_str()});
    journal("find_create");
    return finder;
}

STANDIN_EXPORT void NDIlib_find_destroy(ndi::Finder finder) {
    journal("find_destroy");
    delete static_cast<Finder*>(finder);
}

// The sources "appear" at the first wait; after that nothing changes.
STANDIN_EXPORT bool NDIlib_find_wait_for_sources(ndi::Finder finder, std::uint32_t timeoutMs) {
    auto* f = static_cast<Finder*>(finder);
    // Only the first wait on a finder with sources returns true, and it does so at once. Every
    // later wait, and every wait when no source was scripted, sleeps the full timeout and returns
    // false.
    if (!f->announced && !f->sources.empty()) {
        f->announced = true;
        return true;
    }
    std::this_thread::sleep_for(milliseconds(timeoutMs));
    return false;
}

STANDIN_EXPORT const ndi::Source* NDIlib_find_get_current_sources(ndi::Finder finder,
                                                                  std::uint32_t* count) {
    auto* f = static_cast<Finder*>(finder);
    // `count` may be null. With no sources the result is null and the count is zero.
    if (count) *count = std::uint32_t(f->sources.size());
    return f->sources.empty() ? nullptr : f->sources.data();
}

// A name that no source matches gives a silent receiver, which connects but never delivers video.
// When several entries share the name, the last one wins, but reaching any Refuse entry returns
// null with nothing counted.
STANDIN_EXPORT ndi::Receiver NDIlib_recv_create_v3(const ndi::ReceiverSettings* settings) {
    const std::string name =
        settings && settings->sourceToConnectTo.ndiName ? settings->sourceToConnectTo.ndiName : "";
    auto* r = new Receiver;
    r->silent = true;
    for (const auto& s : scriptedSources()) {
        if (s.name != name) continue;
        if (s.kind == standin::PictureKind::Refuse) {
            delete r;
            journal("recv_create refused " + name);
            return nullptr;
        }
        r->source = s;
        r->silent = false;
    }
    // A wrong pixel format or a request for fields is only journaled as an error; the receiver is
    // still created.
    if (settings && (settings->colorFormat != ndi::kColorBgrxBgra || settings->allowVideoFields))
        journal("error: receiver asked for another pixel format or for fields");
    ++g_liveReceivers;
    journal("recv_create " + name);
    return r;
}

STANDIN_EXPORT void NDIlib_recv_destroy(ndi::Receiver receiver) {
    auto* r = static_cast<Receiver*>(receiver);
    // Each misuse is written as an "error" line, and the receiver is destroyed anyway.
    if (r->capturing.load()) journal("error: receiver destroyed during a capture");
    if (r->outstanding.load()) journal("error: receiver destroyed with frames not returned");
    journal("recv_destroy " + r->source.name + " after " + std::to_string(r->frame) + " frames");
    journal("captures " + std::to_string(r->captures.load()));
    --g_liveReceivers;
    delete r;
}

STANDIN_EXPORT ndi::FrameType NDIlib_recv_capture_v2(ndi::Receiver receiver, ndi::VideoFrame* video,
                                                     void*, void*, std::uint32_t timeoutMs) {
    auto* r = static_cast<Receiver*>(receiver);
    // The count is held around the capture so that a destroy from another thread during the
    // capture is reported.
    ++r->capturing;
    const ndi::FrameType type = capture(*r, video, timeoutMs);
    --r->capturing;
    return type;
}

STANDIN_EXPORT void NDIlib_recv_free_video_v2(ndi::Receiver receiver,
                                              const ndi::VideoFrame* video) {
    auto* r = static_cast<Receiver*>(receiver);
    // A frame without data was never counted, so it leaves `outstanding` untouched.
    if (!video || !video->data) return;
    std::free(video->data);
    --r->outstanding;
}

// Runs when the library is unloaded or the process exits. It reports any receiver still alive and
// any successful initialize without a matching destroy.
__attribute__((destructor)) static void onUnload() {
    if (g_liveReceivers.load()) journal("error: unloaded with a receiver alive");
    if (g_initialized.load() > g_destroyed.load()) journal("error: unloaded without destroy");
    journal("unload");
}
