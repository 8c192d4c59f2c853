#include "plugins/webrtc_gst/peer_connection.h"

#include "engine/platform_exception.h"
#include "plugins/webrtc_gst/audio_sources.h"

#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

namespace gstmedia {

namespace {

constexpr int kPayloadType = 96;
// The channel count in the caps makes the offer say "opus/48000/2"; without it
// some offers come out without "/2" and real endpoints refuse them.
constexpr const char* kRtpCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000,encoding-params=(string)2";

engine::PlatformException failure(const char* code, const std::string& message) {
    return engine::PlatformException(code, message);
}

GstElement* make(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element) throw failure("unavailable", std::string("GStreamer element missing: ") + factory);
    return element;
}

// The promise's error, if it carries one.
std::optional<std::string> promiseError(GstPromise* promise) {
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return "no reply";
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (!reply || !gst_structure_has_field(reply, "error")) return std::nullopt;
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

QString sdpText(const GstWebRTCSessionDescription* description) {
    gchar* text = gst_sdp_message_as_text(description->sdp);
    QString sdp = QString::fromUtf8(text);
    g_free(text);
    return sdp;
}

engine::IceGatheringState toEngine(GstWebRTCICEGatheringState state) {
    switch (state) {
    case GST_WEBRTC_ICE_GATHERING_STATE_GATHERING: return engine::IceGatheringState::Gathering;
    case GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE: return engine::IceGatheringState::Complete;
    default: return engine::IceGatheringState::New;
    }
}

}  // namespace

QString stunServerOf(const engine::Value& configuration) {
    const engine::Value* servers = configuration.find("iceServers");
    const auto* list = servers ? servers->getIf<engine::ValueList>() : nullptr;
    if (!list) return {};
    for (const auto& server : *list) {
        const engine::Value* urls = server.find("urls");
        std::vector<std::string> candidates;
        if (auto* one = urls ? urls->getIf<std::string>() : nullptr) candidates.push_back(*one);
        if (auto* many = urls ? urls->getIf<engine::ValueList>() : nullptr)
            for (const auto& url : *many)
                if (auto* text = url.getIf<std::string>()) candidates.push_back(*text);
        for (const auto& url : candidates) {
            const QString text = QString::fromStdString(url);
            if (text.startsWith(QLatin1String("stun://"))) return text;
            if (text.startsWith(QLatin1String("stun:"))) return QStringLiteral("stun://") + text.mid(5);
        }
    }
    return {};
}

GstPeerConnection::GstPeerConnection(MediaConfig config) : config_(std::move(config)) {}

std::shared_ptr<GstPeerConnection> GstPeerConnection::create(MediaConfig config, const engine::Value& configuration) {
    ensureGstInitialised();
    std::shared_ptr<GstPeerConnection> connection(new GstPeerConnection(std::move(config)));
    connection->relay_ = UiRelay::create();
    connection->pipeline_ = gst_pipeline_new("publish");
    connection->webrtc_ = make("webrtcbin");
    g_object_set(connection->webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    const QString stun = stunServerOf(configuration);
    if (!stun.isEmpty()) g_object_set(connection->webrtc_, "stun-server", stun.toUtf8().constData(), nullptr);
    if (!connection->config_.iceLocalAddresses.isEmpty()) {
        GstObject* ice = nullptr;
        g_object_get(connection->webrtc_, "ice-agent", &ice, nullptr);
        for (const auto& address : connection->config_.iceLocalAddresses) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        if (ice) gst_object_unref(ice);
    }
    gst_bin_add(GST_BIN(connection->pipeline_), connection->webrtc_);

    // Marshal the notification only; the state is read on the UI thread.
    std::weak_ptr<GstPeerConnection> weak = connection;
    struct Context {
        std::shared_ptr<UiRelay> relay;
        std::weak_ptr<GstPeerConnection> connection;
    };
    g_signal_connect_data(
        connection->webrtc_, "notify::ice-gathering-state",
        G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
            auto* context = static_cast<Context*>(data);
            context->relay->post([weak = context->connection] {
                if (auto self = weak.lock()) self->onGatheringStateNotified();
            });
        }),
        new Context{connection->relay_, weak}, [](gpointer data, GClosure*) { delete static_cast<Context*>(data); },
        GConnectFlags(0));

    // Nothing here reads the publish pipeline's messages.
    GstPtr<GstBus> bus(gst_element_get_bus(connection->pipeline_));
    gst_bus_set_flushing(bus.get(), TRUE);
    if (gst_element_set_state(connection->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw failure("peerConnection", "The WebRTC stack could not start a connection.");
    return connection;
}

GstPeerConnection::~GstPeerConnection() {
    if (relay_) relay_->close();
    if (pipeline_) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

void GstPeerConnection::ensureOpen() const {
    if (!pipeline_) throw failure("closed", "The connection is closed.");
}

void GstPeerConnection::onGatheringStateNotified() {
    if (!webrtc_) return;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    const auto now = toEngine(state);
    if (now == gathering_) return;
    gathering_ = now;
    if (gatheringCallback_) gatheringCallback_(now);
}

QCoro::Task<> GstPeerConnection::addTrack(std::shared_ptr<engine::MediaStreamTrack> track,
                                          std::shared_ptr<engine::MediaStream>) {
    ensureOpen();
    if (source_) throw failure("addTrack", "This connection already sends a track.");
    GstElement* source = co_await createAudioSource(config_, track->deviceId());
    ensureOpen();
    GstElement* convert = make("audioconvert");
    GstElement* resample = make("audioresample");
    GstElement* rawCaps = make("capsfilter");
    GstElement* encoder = make("opusenc");
    GstElement* payloader = make("rtpopuspay");
    GstElement* rtpCaps = make("capsfilter");
    GstCaps* raw = gst_caps_from_string(kCaptureCaps);
    GstCaps* rtp = gst_caps_from_string(kRtpCaps);
    g_object_set(rawCaps, "caps", raw, nullptr);
    g_object_set(rtpCaps, "caps", rtp, nullptr);
    g_object_set(encoder, "bitrate", config_.opusBitrate, "inband-fec", TRUE, nullptr);
    g_object_set(payloader, "pt", kPayloadType, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source, convert, resample, rawCaps, encoder, payloader, rtpCaps, nullptr);
    const bool linked = gst_element_link_many(source, convert, resample, rawCaps, encoder, payloader, rtpCaps, nullptr);

    GstPad* sink = linked ? gst_element_request_pad_simple(webrtc_, "sink_%u") : nullptr;
    GstPad* out = gst_element_get_static_pad(rtpCaps, "src");
    const bool attached = sink && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    if (attached) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                         "codec-preferences", rtp, nullptr);
            gst_object_unref(transceiver);
        }
    }
    if (sink) gst_object_unref(sink);
    gst_caps_unref(raw);
    gst_caps_unref(rtp);
    if (!attached) throw failure("addTrack", "The microphone cannot be encoded for publishing.");
    // Downstream first: a live source that starts before its peers are running
    // meets flushing pads and stops for good.
    for (GstElement* element : {rtpCaps, payloader, encoder, rawCaps, resample, convert, source})
        gst_element_sync_state_with_parent(element);
    source_ = source;
    convert_ = convert;
}

QCoro::Task<GstPeerConnection::PromiseReply> GstPeerConnection::awaitPromise(const char* action, gpointer argument) {
    ensureOpen();
    engine::Completion<PromiseReply> reply;
    pending_.push_back(reply);
    struct Context {
        std::shared_ptr<UiRelay> relay;
        engine::Completion<PromiseReply> reply;
    };
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto* context = static_cast<Context*>(data);
            PromiseReply held(gst_promise_ref(promise), gst_promise_unref);
            context->relay->post([reply = context->reply, held] { reply.resolve(held); });
        },
        new Context{relay_, reply}, [](gpointer data) { delete static_cast<Context*>(data); });
    if (argument)
        g_signal_emit_by_name(webrtc_, action, argument, promise);
    else
        g_signal_emit_by_name(webrtc_, action, nullptr, promise);
    gst_promise_unref(promise);
    PromiseReply result = co_await reply;
    std::erase_if(pending_, [](const auto& completion) { return completion.done(); });
    co_return result;
}

QCoro::Task<engine::SessionDescription> GstPeerConnection::createOffer(engine::Value) {
    // The only transceiver is send-only, which already asks to receive nothing.
    PromiseReply promise = co_await awaitPromise("create-offer", nullptr);
    if (auto error = promiseError(promise.get())) throw failure("createOffer", *error);
    GstWebRTCSessionDescription* offer = nullptr;
    gst_structure_get(gst_promise_get_reply(promise.get()), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                      nullptr);
    if (!offer) throw failure("createOffer", "The WebRTC stack made no offer.");
    engine::SessionDescription description{QStringLiteral("offer"), sdpText(offer)};
    gst_webrtc_session_description_free(offer);
    co_return description;
}

QCoro::Task<> GstPeerConnection::setDescription(const char* action, const engine::SessionDescription& description) {
    GstSDPMessage* sdp = nullptr;
    if (gst_sdp_message_new_from_text(description.sdp.toUtf8().constData(), &sdp) != GST_SDP_OK || !sdp)
        throw failure(action, "The session description is not valid SDP.");
    const auto type = description.type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER
                                                                   : GST_WEBRTC_SDP_TYPE_OFFER;
    GstWebRTCSessionDescription* gstDescription = gst_webrtc_session_description_new(type, sdp);
    std::optional<std::string> error;
    {
        PromiseReply promise = co_await awaitPromise(action, gstDescription);
        error = promiseError(promise.get());
    }
    gst_webrtc_session_description_free(gstDescription);
    if (error) throw failure(action, *error);
}

QCoro::Task<> GstPeerConnection::setLocalDescription(engine::SessionDescription description) {
    co_await setDescription("set-local-description", description);
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(engine::SessionDescription description) {
    co_await setDescription("set-remote-description", description);
}

QCoro::Task<std::optional<engine::SessionDescription>> GstPeerConnection::getLocalDescription() {
    ensureOpen();
    GstWebRTCSessionDescription* local = nullptr;
    g_object_get(webrtc_, "local-description", &local, nullptr);
    if (!local) co_return std::nullopt;
    engine::SessionDescription description{
        QString::fromUtf8(gst_webrtc_sdp_type_to_string(local->type)), sdpText(local)};
    gst_webrtc_session_description_free(local);
    co_return description;
}

QCoro::Task<> GstPeerConnection::close() {
    if (!pipeline_) co_return;
    relay_->close();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    webrtc_ = source_ = convert_ = nullptr;
    for (const auto& completion : std::exchange(pending_, {}))
        completion.fail(std::make_exception_ptr(failure("closed", "The connection was closed.")));
    co_await offUiThread([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

QCoro::Task<> GstPeerConnection::switchInput(QString deviceId) {
    if (!source_) co_return;
    GstElement* replacement = co_await createAudioSource(config_, deviceId);
    if (!source_) {
        gst_object_unref(gst_object_ref_sink(replacement));
        co_return;
    }
    GstElement* old = std::exchange(source_, replacement);
    gst_element_set_state(old, GST_STATE_NULL);
    gst_bin_remove(GST_BIN(pipeline_), old);
    gst_bin_add(GST_BIN(pipeline_), replacement);
    if (!gst_element_link(replacement, convert_)) throw failure("switchInput", "That input cannot be published.");
    gst_element_sync_state_with_parent(replacement);
}

}  // namespace gstmedia
