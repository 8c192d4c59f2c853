#pragma once

#include <gst/gst.h>

#include "engine/facilities/completion.h"

#include <QCoroTask>
#include <QTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace gstmedia {

void ensureGstInitialised();

// Carries callbacks from GStreamer threads to the UI thread. After close(),
// callbacks not yet run are dropped, so nothing stale reaches a closed object.
// Create and close on the UI thread; post from any thread.
class UiRelay : public std::enable_shared_from_this<UiRelay> {
public:
    static std::shared_ptr<UiRelay> create();
    ~UiRelay();
    void post(std::function<void()> callback);
    void close();
    bool closed() const;

private:
    UiRelay() = default;
    mutable std::mutex mutex_;
    QObject* target_ = nullptr;
    bool closed_ = false;
};

// Relays the pipeline's bus messages to `handler` on the UI thread.
void relayBusMessages(GstElement* pipeline, std::shared_ptr<UiRelay> relay,
                      std::function<void(GstMessage*)> handler);

// A new floating element; raises PlatformException naming the element when
// its plug-in is not installed.
GstElement* makeElement(const char* factory, const char* name = nullptr);

// A bin made from a pipeline description; raises PlatformException with
// `what` and GStreamer's reason when it cannot be made.
GstElement* parseBin(const QString& description, const std::string& what);

// Caps of everything the studio mixes: 32-bit float stereo at 48 kHz.
inline constexpr const char* kMixCaps =
    "audio/x-raw,format=F32LE,rate=48000,channels=2,layout=interleaved";

// The loudest channel's peak of a "level" element message, linear 0..1;
// nothing for other messages.
std::optional<double> peakOfLevelMessage(GstMessage* message);

// Fails `completion` with `failure` unless it is done within `limit`.
template <class T, class E>
void failAfter(const engine::Completion<T>& completion, std::chrono::milliseconds limit, E failure) {
    QTimer::singleShot(limit, [completion, failure] { completion.fail(std::make_exception_ptr(failure)); });
}

// The text of a GError, for failures.
QString errorText(GstMessage* errorMessage);

struct GstObjectUnref {
    void operator()(gpointer object) const { if (object) gst_object_unref(object); }
};
template <class T>
using GstPtr = std::unique_ptr<T, GstObjectUnref>;

}  // namespace gstmedia
