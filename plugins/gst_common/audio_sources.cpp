#include "plugins/gst_common/audio_sources.h"

#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/gst_support.h"

#include <QSet>

namespace gstmedia {

namespace {

// The device reference lets an element be made from an entry after the probe.
struct FoundDevice {
    engine::MediaDeviceInfo info;
    GstPtr<GstDevice> device;
};

// Tries the internal-name property, then the first present of four property keys, then the display
// name; an empty value moves on to the next.
QString stableId(GstDevice* device) {
    // PulseAudio names its devices by an internal name, PipeWire by node.name;
    // both stay the same across restarts, unlike the display name.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) {
        gchar* name = nullptr;
        g_object_get(device, "internal-name", &name, nullptr);
        QString id = QString::fromUtf8(name);
        g_free(name);
        if (!id.isEmpty()) return id;
    }
    if (GstStructure* properties = gst_device_get_properties(device)) {
        QString id;
        for (const char* key : {"node.name", "device.name", "api.alsa.path", "device.path"}) {
            if (const gchar* value = gst_structure_get_string(properties, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
        gst_structure_free(properties);
        if (!id.isEmpty()) return id;
    }
    gchar* name = gst_device_get_display_name(device);
    QString id = QString::fromUtf8(name);
    g_free(name);
    return id;
}

bool isMonitorOfOutput(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties) return false;
    const gchar* deviceClass = gst_structure_get_string(properties, "device.class");
    // Only a device.class of exactly "monitor" is skipped, so output monitors never show up as
    // inputs.
    const bool monitor = deviceClass && g_str_equal(deviceClass, "monitor");
    gst_structure_free(properties);
    return monitor;
}

// Blocking: probes the system's device providers.
std::vector<FoundDevice> probe(const char* deviceClass, const QString& kind) {
    ensureGstInitialised();
    GstPtr<GstDeviceMonitor> monitor(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), deviceClass, nullptr);
    std::vector<FoundDevice> found;
    // A monitor that cannot start gives an empty list rather than an error.
    if (!gst_device_monitor_start(monitor.get())) return found;
    GList* devices = gst_device_monitor_get_devices(monitor.get());
    // With PipeWire each device is listed by its own provider and again by the
    // PulseAudio one: keep the first of each label.
    QSet<QString> labels;
    for (GList* item = devices; item; item = item->next) {
        auto* device = GST_DEVICE(item->data);
        if (isMonitorOfOutput(device)) continue;
        gchar* name = gst_device_get_display_name(device);
        const QString label = QString::fromUtf8(name);
        g_free(name);
        // When two devices share a display name, only the first listed is kept, together with its
        // stable id.
        if (labels.contains(label)) continue;
        labels.insert(label);
        // A reference of our own, because the list and its references are freed below.
        found.push_back({{stableId(device), label, kind}, GstPtr<GstDevice>(GST_DEVICE(gst_object_ref(device)))});
    }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor.get());
    return found;
}

}  // namespace

QCoro::Task<std::vector<engine::MediaDeviceInfo>> listAudioDevices(const char* deviceClass, QString kind) {
    std::vector<FoundDevice> found;
    // Capturing by reference holds because the worker is awaited before found and the arguments go
    // out of scope.
    co_await engine::workers::run([&] { found = probe(deviceClass, kind); });
    std::vector<engine::MediaDeviceInfo> infos;
    // Only the info is returned; the device references are dropped along with found.
    for (auto& device : found) infos.push_back(device.info);
    co_return infos;
}

namespace {

// The element for a device id of the system's list; nothing when it is gone.
QCoro::Task<GstElement*> deviceElement(const char* deviceClass, QString kind, QString deviceId) {
    std::vector<FoundDevice> found;
    co_await engine::workers::run([&] { found = probe(deviceClass, kind); });
    for (auto& device : found)
        if (device.info.deviceId == deviceId) co_return gst_device_create_element(device.device.get(), nullptr);
    co_return nullptr;
}

bool isDefault(const QString& deviceId) {
    return deviceId.isEmpty() || deviceId == QLatin1String("default");
}

}  // namespace

void useCapturePeriod(GstElement* source) {
    // latency-time is in microseconds: 40000 µs is the 40 ms period.
    constexpr gint64 kPeriodUs = 40000;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "latency-time"))
        g_object_set(source, "latency-time", kPeriodUs, nullptr);
    // For a bin such as autoaudiosrc, each element it adds later, at any depth, gets the period
    // too.
    if (GST_IS_BIN(source))
        g_signal_connect(source, "deep-element-added",
                         G_CALLBACK(+[](GstBin*, GstBin*, GstElement* added, gpointer) {
                             useCapturePeriod(added);
                         }),
                         nullptr);
}

QCoro::Task<GstElement*> createAudioSource(MediaConfig config, QString deviceId) {
    if (!config.micPipeline.isEmpty())
        co_return parseBin(config.micPipeline, "The configured microphone stand-in is invalid");
    GstElement* source = isDefault(deviceId)
                             ? makeElement("autoaudiosrc")
                             : co_await deviceElement("Audio/Source", QStringLiteral("audioinput"), deviceId);
    if (!source) throw engine::PlatformException("deviceNotFound", "That microphone is not connected.");
    useCapturePeriod(source);
    co_return source;
}

QCoro::Task<GstElement*> createAudioSink(MediaConfig config, QString deviceId) {
    if (!config.audioSink.isEmpty())
        co_return parseBin(config.audioSink, "The configured audio output stand-in is invalid");
    // Unlike a source, a sink gets no period setting.
    if (isDefault(deviceId)) co_return makeElement("autoaudiosink");
    GstElement* sink = co_await deviceElement("Audio/Sink", QStringLiteral("audiooutput"), deviceId);
    if (!sink) throw engine::PlatformException("deviceNotFound", "That output is not connected.");
    co_return sink;
}

}  // namespace gstmedia
