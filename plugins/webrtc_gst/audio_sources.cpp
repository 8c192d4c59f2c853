/*
 * Lists audio devices and creates capture elements through GStreamer's device monitor. probe runs
 * the monitor for one device class, skips output monitors, keeps the first device of each display
 * name and pairs its info with a device reference. listAudioDevices runs probe off the UI thread
 * and returns only the infos. createAudioSource prefers a configured pipeline, then autoaudiosrc
 * for the default device, and otherwise probes again and matches the stable id.
 */
#include "plugins/webrtc_gst/audio_sources.h"

#include "engine/platform_exception.h"
#include "plugins/gst_common/gst_support.h"

#include <QSet>

namespace gstmedia {

namespace {

// The device reference lets an element be created after the monitor has stopped.
struct FoundDevice {
    engine::MediaDeviceInfo info;
    GstPtr<GstDevice> device;
};

// Tries the internal name, then the first of several property keys, then the display name.
// Example: a device without internal-name but with node.name is identified by node.name.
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
        // The first key present wins, in this order.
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

// Monitor-class devices capture what an output plays, so they are not offered as inputs.
bool isMonitorOfOutput(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    if (!properties) return false;
    const gchar* deviceClass = gst_structure_get_string(properties, "device.class");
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
    // A monitor that cannot start yields an empty list.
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
        if (labels.contains(label)) continue;
        labels.insert(label);
        // A reference is taken because the list below releases its own.
        found.push_back({{stableId(device), label, kind}, GstPtr<GstDevice>(GST_DEVICE(gst_object_ref(device)))});
    }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor.get());
    return found;
}

}  // namespace

QCoro::Task<std::vector<engine::MediaDeviceInfo>> listAudioDevices(const char* deviceClass, QString kind) {
    std::vector<FoundDevice> found;
    // The lambda fills the local vector, which is read only after the work has finished.
    co_await offUiThread([&] { found = probe(deviceClass, kind); });
    std::vector<engine::MediaDeviceInfo> infos;
    for (auto& device : found) infos.push_back(device.info);
    co_return infos;
}

// The returned element is the caller's to add to a pipeline.
QCoro::Task<GstElement*> createAudioSource(MediaConfig config, QString deviceId) {
    ensureGstInitialised();
    GstElement* source = nullptr;
    // A configured microphone pipeline overrides any device choice.
    if (!config.micPipeline.isEmpty()) {
        GError* error = nullptr;
        source = gst_parse_bin_from_description(config.micPipeline.toUtf8().constData(), TRUE, &error);
        if (!source) {
            const std::string message = error ? error->message : "bad pipeline";
            g_clear_error(&error);
            throw engine::PlatformException("capture", "The configured microphone stand-in is invalid: " + message);
        }
    } else if (deviceId.isEmpty() || deviceId == QLatin1String("default")) {
        source = gst_element_factory_make("autoaudiosrc", nullptr);
    } else {
        std::vector<FoundDevice> found;
        // Devices are probed again so the id is matched against what is connected now.
        co_await offUiThread([&] { found = probe("Audio/Source", QStringLiteral("audioinput")); });
        for (auto& device : found)
            if (device.info.deviceId == deviceId) source = gst_device_create_element(device.device.get(), nullptr);
        if (!source) throw engine::PlatformException("deviceNotFound", "That microphone is not connected.");
    }
    // autoaudiosrc is null when its factory is not installed.
    if (!source) throw engine::PlatformException("capture", "No audio capture element is installed.");
    co_return source;
}

}  // namespace gstmedia
