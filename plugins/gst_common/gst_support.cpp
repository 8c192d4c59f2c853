/*
 * Shared GStreamer glue for the plug-ins: a one-time gst_init, element and bin construction that
 * turns failures into PlatformException, and UiRelay, which moves callbacks from streaming threads
 * onto the thread that created it. relayBusMessages builds on UiRelay, so bus handlers run on the
 * UI thread and stop arriving once the relay is closed. peakOfLevelMessage and errorText read the
 * two message kinds callers react to.
 */
#include "plugins/gst_common/gst_support.h"

#include "engine/platform_exception.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>

namespace gstmedia {

void ensureGstInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

std::shared_ptr<UiRelay> UiRelay::create() {
    // The constructor is private, so a relay is only ever owned by a shared_ptr, which post()
    // needs for weak_from_this.
    std::shared_ptr<UiRelay> relay(new UiRelay);
    // The target lives on the creating thread, so queued calls to it run in that thread's event
    // loop; this is why the relay must be created on the UI thread.
    relay->target_ = new QObject;
    return relay;
}

UiRelay::~UiRelay() { close(); }

void UiRelay::post(std::function<void()> callback) {
    // The lock is held across invokeMethod so close() cannot swap out and delete target_ while a
    // call is being queued on it.
    std::lock_guard lock(mutex_);
    // While the application closes, Qt deletes the events still queued under
    // its own lock; one of them may let a pipeline go and call here again.
    if (closed_ || QCoreApplication::closingDown()) return;
    std::weak_ptr<UiRelay> self = weak_from_this();
    QMetaObject::invokeMethod(
        target_,
        [self, callback = std::move(callback)] {
            // The weak pointer and the closed() check at run time drop callbacks whose relay died
            // or was closed after they were posted.
            if (auto relay = self.lock(); relay && !relay->closed()) callback();
        },
        Qt::QueuedConnection);
}

void UiRelay::close() {
    QObject* target = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        closed_ = true;
        target = std::exchange(target_, nullptr);
    }
    // Deleting the target also discards the calls still queued for it.
    target->deleteLater();
}

bool UiRelay::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void relayBusMessages(GstElement* pipeline, std::shared_ptr<UiRelay> relay,
                      std::function<void(GstMessage*)> handler) {
    struct Context {
        std::shared_ptr<UiRelay> relay;
        std::function<void(GstMessage*)> handler;
    };
    // The context outlives this call; the bus frees it through the destroy notify when the sync
    // handler is replaced or the bus goes away.
    auto* context = new Context{std::move(relay), std::move(handler)};
    GstPtr<GstBus> bus(gst_element_get_bus(pipeline));
    gst_bus_set_sync_handler(
        bus.get(),
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            auto* context = static_cast<Context*>(data);
            std::shared_ptr<GstMessage> held(message, gst_message_unref);
            context->relay->post([handler = context->handler, held] { handler(held.get()); });
            // Dropping keeps the message off the bus queue, so the relay is the only path to the
            // handler.
            return GST_BUS_DROP;
        },
        context, [](gpointer data) { delete static_cast<Context*>(data); });
}

GstElement* makeElement(const char* factory, const char* name) {
    ensureGstInitialised();
    GstElement* element = gst_element_factory_make(factory, name);
    if (!element)
        throw engine::PlatformException("unavailable",
                                        std::string("GStreamer element missing: ") + factory);
    return element;
}

GstElement* parseBin(const QString& description, const std::string& what) {
    ensureGstInitialised();
    GError* error = nullptr;
    // TRUE ghosts the bin's unlinked pads, so the result links like a single element.
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    // A bin may come back beside an error, with the missing part left out.
    if (bin && !error) return bin;
    const std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    // The returned bin is floating; sinking takes ownership so the unref actually frees it.
    if (bin) gst_object_unref(gst_object_ref_sink(bin));
    throw engine::PlatformException("unavailable", what + ": " + reason);
}

namespace {
// Far below anything a converter or a microphone can deliver.
constexpr double kSilenceFloorDb = -200.0;
}  // namespace

std::optional<double> peakOfLevelMessage(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ELEMENT) return std::nullopt;
    const GstStructure* structure = gst_message_get_structure(message);
    if (!structure || !gst_structure_has_name(structure, "level")) return std::nullopt;
    const GValue* peaks = gst_structure_get_value(structure, "peak");
    if (!peaks) return std::nullopt;
    // Starting at 0 makes a message with no usable channel report silence rather than nothing.
    double loudest = 0.0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
    for (guint i = 0; array && i < array->n_values; ++i) {
        const double db = g_value_get_double(g_value_array_get_nth(array, i));
        // Digital silence reports about -350 dB (or -inf) and a broken stream
        // NaN: neither is sound.
        if (!std::isfinite(db) || db < kSilenceFloorDb) continue;
        // dBFS to linear amplitude: -6 dB gives 10^-0.3 ≈ 0.50, and 0 dB gives 1.0.
        loudest = std::max(loudest, std::pow(10.0, db / 20.0));
    }
    // Float audio can peak above 0 dBFS; the clamp keeps the result within 0..1.
    G_GNUC_END_IGNORE_DEPRECATIONS
    return std::clamp(loudest, 0.0, 1.0);
}

QString errorText(GstMessage* errorMessage) {
    GError* error = nullptr;
    gst_message_parse_error(errorMessage, &error, nullptr);
    QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    g_clear_error(&error);
    return text;
}

}  // namespace gstmedia
