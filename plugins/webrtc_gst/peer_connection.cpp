/*
 * Publishes the studio's programme to one WebRTC far end through GStreamer's webrtcbin. create
 * builds a pipeline holding only webrtcbin, applies the STUN server and ICE settings from the
 * configuration, and hooks signals whose notifications are relayed to the UI thread. addTrack then
 * adds an Opus encoding branch fed from the programme. Offers and descriptions go through
 * awaitPromise, which turns a GstPromise into an awaited completion. updateState merges
 * webrtcbin's connection state, bus errors, the selected pair's local address and the receiver's
 * reports into one engine state, with a timer re-checking liveness while connected.
 */
#include "plugins/webrtc_gst/peer_connection.h"

#include "engine/callback.h"
#include "engine/platform_exception.h"
#include "engine/workers.h"
#include "plugins/gst_common/audio_fanout.h"
#include "plugins/webrtc_gst/studio_graph.h"

#define GST_USE_UNSTABLE_API
// GIO names a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <agent.h>
#pragma pop_macro("signals")
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QHostAddress>
#include <QNetworkInterface>

namespace gstmedia {

namespace {

// Must agree with payload=96 in kRtpCaps; the payloader is given the same number in addTrack.
constexpr int kPayloadType = 96;
// The channel count in the caps makes the offer say "opus/48000/2"; without it
// some offers come out without "/2" and real endpoints refuse them.
constexpr const char* kRtpCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,payload=96,clock-rate=48000,encoding-params=(string)2";

// The encoder costs 40 % less than at its default 10: below 7 it skips its
// speech/music analysis, which at a music bitrate (128 kb/s unless set)
// changes neither its mode nor its bandwidth. As the recording's encoder;
// frames stay 20 ms.
constexpr int kOpusComplexity = 5;

// Interval of the timer that re-runs updateState while the transport is Connected or Disconnected,
// so liveness is judged even when no notification arrives.
constexpr std::chrono::milliseconds kLivenessCheck{250};
// Given to the ICE agent as its stun-pacing-timer in create.
constexpr guint kIcePacingMs = 5;

using Clock = PublicationLiveness::Clock;

// Every throw in this file goes through here; the code names the operation that failed, such as
// "addTrack" or "closed".
engine::PlatformException failure(const char* code, const std::string& message) {
    return engine::PlatformException(code, message);
}

// Lets a unique_ptr free a description with GStreamer's own free function however the scope is
// left.
struct DescriptionFree {
    void operator()(GstWebRTCSessionDescription* d) const { gst_webrtc_session_description_free(d); }
};
using DescriptionPtr = std::unique_ptr<GstWebRTCSessionDescription, DescriptionFree>;

// NEW and any state not listed map to New.
engine::PeerConnectionState toEngine(GstWebRTCPeerConnectionState state) {
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return engine::PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return engine::PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return engine::PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return engine::PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return engine::PeerConnectionState::Closed;
    default: return engine::PeerConnectionState::New;
    }
}

// The promise's error, if it carries one.
std::optional<std::string> promiseError(GstPromise* promise) {
    // Called once the change function has fired, so the wait returns at once; an interrupted or
    // expired promise counts as an error, "no reply".
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) return "no reply";
    const GstStructure* reply = gst_promise_get_reply(promise);
    // A missing reply structure, or one without an "error" field, is success.
    if (!reply || !gst_structure_has_field(reply, "error")) return std::nullopt;
    GError* error = nullptr;
    // The GError comes out as a copy; its message is copied into text before g_clear_error frees
    // it.
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// The text buffer GStreamer allocates is freed once copied into the QString.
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
            // mid(5) drops the five characters of "stun:".
            if (text.startsWith(QLatin1String("stun:"))) return QStringLiteral("stun://") + text.mid(5);
        }
    }
    return {};
}

// An address list in the media config wins outright; otherwise no addresses unless includeLoopback
// is true, in which case every address of each interface that is up is offered, link-local ones
// excepted.
QStringList iceLocalAddresses(const MediaConfig& config, const engine::Value& configuration) {
    if (!config.iceLocalAddresses.isEmpty()) return config.iceLocalAddresses;
    const engine::Value* loopback = configuration.find("includeLoopback");
    const bool* include = loopback ? loopback->getIf<bool>() : nullptr;
    if (!include || !*include) return {};
    QStringList addresses;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!(interface.flags() & QNetworkInterface::IsUp)) continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // A link-local address needs its scope to be of use; a local far end never does.
            if (ip.isLinkLocal()) continue;
            addresses.append(ip.toString());
        }
    }
    return addresses;
}

GstPeerConnection::GstPeerConnection(MediaConfig config) : config_(std::move(config)) {}

std::shared_ptr<GstPeerConnection> GstPeerConnection::create(MediaConfig config, const engine::Value& configuration) {
    ensureGstInitialised();
    std::shared_ptr<GstPeerConnection> connection(new GstPeerConnection(std::move(config)));
    connection->relay_ = UiRelay::create();
    connection->pipeline_ = gst_pipeline_new("publish");
    connection->webrtc_ = makeElement("webrtcbin");
    // Max-bundle puts all media on one transport, so ICE has a single set of candidate pairs to
    // check.
    g_object_set(connection->webrtc_, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
    const QString stun = stunServerOf(configuration);
    // The property is set only when the configuration names a STUN server.
    if (!stun.isEmpty()) g_object_set(connection->webrtc_, "stun-server", stun.toUtf8().constData(), nullptr);
    GstObject* ice = nullptr;
    // g_object_get hands back a reference, released at the end of this block.
    g_object_get(connection->webrtc_, "ice-agent", &ice, nullptr);
    if (ice) {
        for (const auto& address : iceLocalAddresses(connection->config_, configuration)) {
            gboolean added = FALSE;
            // The result is not checked: an address the agent refuses is simply not used.
            g_signal_emit_by_name(ice, "add-local-ip-address", address.toUtf8().constData(), &added);
        }
        GObject* agent = nullptr;
        // The property is looked up first because asking for one the class lacks would only warn;
        // agent then stays null and the tuning below is skipped.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            // Gathering would wait for a UPnP port mapping that home and church
            // routers rarely give; STUN finds the public address anyway. Checks
            // paced at the shortest interval ICE allows (5 ms, not 20) connect a
            // publication's few candidate pairs in a third of the time.
            // Keep-alives that need an answer end a publication whose far end
            // stopped answering even when it never sent a report (after 50 s).
            g_object_set(agent, "upnp", FALSE, "stun-pacing-timer", kIcePacingMs, "keepalive-conncheck", TRUE,
                         nullptr);
            connection->watchSelectedPair(agent);
            // Drops the reference g_object_get returned; the ICE object keeps its agent.
            g_object_unref(agent);
        }
        gst_object_unref(ice);
    }
    // From here the pipeline owns webrtc_, so the destructor and close release it with the
    // pipeline.
    gst_bin_add(GST_BIN(connection->pipeline_), connection->webrtc_);
    // weak_from_this needs the object already held by a shared_ptr, which is why these hooks are
    // made here and not in the constructor.
    connection->watchSignals();
    std::weak_ptr<GstPeerConnection> weak = connection;
    // Weak captures keep the relay's queued callbacks from holding the connection alive.
    relayBusMessages(connection->pipeline_, connection->relay_, [weak](GstMessage* message) {
        if (auto self = weak.lock()) self->onBusMessage(message);
    });
    // Only configured here; updateState starts it on the first Connected or Disconnected state and
    // stops it on Failed or Closed.
    connection->livenessWatch_.setInterval(kLivenessCheck);
    QObject::connect(&connection->livenessWatch_, &QTimer::timeout, [weak] {
        if (auto self = weak.lock()) self->updateState();
    });
    // No device is involved: starting webrtcbin alone does not block.
    if (gst_element_set_state(connection->pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw failure("peerConnection", "The WebRTC stack could not start a connection.");
    return connection;
}

// Each handler gets its own heap Context, deleted by the closure's destroy function when the
// handler is disconnected or the object is finalised.
void GstPeerConnection::watchSignals() {
    // Only notifications are marshalled; the state is read on the UI thread.
    struct Context {
        std::shared_ptr<UiRelay> relay;
        std::weak_ptr<GstPeerConnection> connection;
    };
    auto connect = [this](GObject* object, const char* signal, GCallback handler) {
        g_signal_connect_data(object, signal, handler, new Context{relay_, weak_from_this()},
                              [](gpointer data, GClosure*) { delete static_cast<Context*>(data); },
                              GConnectFlags(0));
    };
    connect(G_OBJECT(webrtc_), "notify::ice-gathering-state",
            G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                auto* context = static_cast<Context*>(data);
                // Posted to the UI thread; a connection destroyed in the meantime is skipped
                // through the weak pointer.
                context->relay->post([weak = context->connection] {
                    if (auto self = weak.lock()) self->onGatheringStateNotified();
                });
            }));
    connect(G_OBJECT(webrtc_), "notify::connection-state",
            G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                auto* context = static_cast<Context*>(data);
                context->relay->post([weak = context->connection] {
                    // webrtc_ is checked because close clears it while posted notifications may
                    // still be queued.
                    if (auto self = weak.lock(); self && self->webrtc_) {
                        GstWebRTCPeerConnectionState state{};
                        g_object_get(self->webrtc_, "connection-state", &state, nullptr);
                        // Stored raw; updateState converts it to the engine state.
                        self->transportState_ = state;
                        self->updateState();
                    }
                });
            }));
    // Every RTCP packet of the receiver (its reports) marks it as there; the
    // time is taken here, on the streaming thread.
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc_), "rtpbin");
    // Without an rtpbin, lastReport_ stays zero and liveness never receives a report.
    if (rtpbin) {
        // The handler holds its own heap copy of the shared_ptr, so the atomic outlives the
        // connection for as long as the signal stays connected.
        g_signal_connect_data(rtpbin, "on-ssrc-active",
                              G_CALLBACK(+[](GstElement*, guint, guint, gpointer data) {
                                  (*static_cast<std::shared_ptr<std::atomic<Clock::rep>>*>(data))
                                      ->store(Clock::now().time_since_epoch().count());
                              }),
                              new std::shared_ptr<std::atomic<Clock::rep>>(lastReport_),
                              [](gpointer data, GClosure*) {
                                  delete static_cast<std::shared_ptr<std::atomic<Clock::rep>>*>(data);
                              },
                              GConnectFlags(0));
        // gst_bin_get_by_name returned a reference; the bin keeps its child.
        gst_object_unref(rtpbin);
    }
}

// Records the local address of each pair ICE selects; linkUp later checks that some interface that
// is up and running still holds it.
void GstPeerConnection::watchSelectedPair(GObject* agent) {
    struct Context {
        std::shared_ptr<UiRelay> relay;
        std::weak_ptr<GstPeerConnection> connection;
    };
    g_signal_connect_data(
        agent, "new-selected-pair-full",
        G_CALLBACK(+[](NiceAgent*, guint, guint, NiceCandidate* local, NiceCandidate*, gpointer data) {
            auto* context = static_cast<Context*>(data);
            // The candidate's base address is preferred, falling back to its own address when the
            // base is not valid.
            const NiceAddress& base = nice_address_is_valid(&local->base_addr) ? local->base_addr : local->addr;
            // Sized by libnice for the longest address string, zeroed so the text is always
            // terminated.
            char text[NICE_ADDRESS_STRING_LEN] = {};
            nice_address_to_string(&base, text);
            context->relay->post([weak = context->connection, address = QString::fromLatin1(text)] {
                if (auto self = weak.lock()) {
                    self->pairAddress_ = address;
                    self->updateState();
                }
            });
        }),
        new Context{relay_, weak_from_this()}, [](gpointer data, GClosure*) { delete static_cast<Context*>(data); },
        GConnectFlags(0));
}

// Synchronous teardown on the destroying thread; after close, pipeline_ is null and only the relay
// is closed again.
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

// The state is read here on the UI thread rather than carried in the notification, so several
// notifications that end in the same state report it once.
void GstPeerConnection::onGatheringStateNotified() {
    if (!webrtc_) return;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc_, "ice-gathering-state", &state, nullptr);
    const auto now = toEngine(state);
    if (now == gathering_) return;
    gathering_ = now;
    engine::callCopy(gatheringCallback_, now);
}

// Any error on the bus marks the connection broken, which updateState turns into a Failed state
// that never changes again.
void GstPeerConnection::onBusMessage(GstMessage* message) {
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return;
    broken_ = true;
    updateState();
}

// Counts as up until a pair is selected; after that, the first interface holding the pair's
// address decides, and it must be both up and running.
bool GstPeerConnection::linkUp() const {
    if (pairAddress_.isEmpty()) return true;
    const QHostAddress address(pairAddress_);
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto entries = interface.addressEntries();
        const bool holds = std::any_of(entries.begin(), entries.end(),
                                       [&](const QNetworkAddressEntry& entry) { return entry.ip().isEqual(address); });
        if (holds)
            return (interface.flags() & QNetworkInterface::IsUp) && (interface.flags() & QNetworkInterface::IsRunning);
    }
    return false;  // the address is gone: a lease lost, a network left
}

void GstPeerConnection::updateState() {
    using State = engine::PeerConnectionState;
    // A lost publication stays lost: the owner starts a new one.
    if (!pipeline_ || state_ == State::Failed) return;
    // Example: webrtcbin says Connected, the link is up, but the liveness verdict is Interrupted,
    // so Disconnected is reported.
    auto next = toEngine(GstWebRTCPeerConnectionState(transportState_));
    const auto now = Clock::now();
    if (broken_) {
        next = State::Failed;
    } else if (next == State::Connected || next == State::Disconnected) {
        if (!livenessWatch_.isActive()) livenessWatch_.start();
        // Zero means no report has arrived yet; otherwise the tick count stored on the streaming
        // thread is rebuilt into a time point.
        if (const auto reported = lastReport_->load())
            liveness_.reportArrived(Clock::time_point(Clock::duration(reported)));
        // webrtcbin's own disconnection counts as the path being closed.
        const bool open = next == State::Connected && linkUp();
        // The liveness model hears only changes of the path, stamped with the current time.
        if (open != pathOpen_) liveness_.pathChanged(open, now);
        pathOpen_ = open;
        switch (liveness_.verdict(now)) {
        case PublicationLiveness::Verdict::Live: next = State::Connected; break;
        case PublicationLiveness::Verdict::Interrupted: next = State::Disconnected; break;
        case PublicationLiveness::Verdict::Lost: next = State::Failed; break;
        }
    }
    // Only a change of state reaches the callback.
    if (next == state_) return;
    state_ = next;
    if (state_ == State::Failed || state_ == State::Closed) livenessWatch_.stop();
    engine::callCopy(stateCallback_, next);
}

// Accepts one track, which must be the studio's programme; it is encoded to Opus, payloaded as RTP
// and linked into a webrtcbin request pad.
QCoro::Task<> GstPeerConnection::addTrack(std::shared_ptr<engine::MediaStreamTrack> track,
                                          std::shared_ptr<engine::MediaStream>) {
    ensureOpen();
    if (feed_) throw failure("addTrack", "This connection already sends a track.");
    auto programme = std::dynamic_pointer_cast<ProgrammeTrack>(track);
    if (!programme) throw failure("addTrack", "Only the studio's programme can be published.");
    GstElement* source = makeFanoutSource("programme-in");
    GstElement* convert = makeElement("audioconvert");  // the encoder takes 16-bit samples
    GstElement* encoder = makeElement("opusenc");
    GstElement* payloader = makeElement("rtpopuspay");
    GstElement* rtpCaps = makeElement("capsfilter");
    GstCaps* rtp = gst_caps_from_string(kRtpCaps);
    g_object_set(rtpCaps, "caps", rtp, nullptr);
    // Bitrate comes from the media config; in-band FEC is on.
    g_object_set(encoder, "bitrate", config_.opusBitrate, "inband-fec", TRUE, "complexity", kOpusComplexity, nullptr);
    g_object_set(payloader, "pt", kPayloadType, nullptr);
    gst_bin_add_many(GST_BIN(pipeline_), source, convert, encoder, payloader, rtpCaps, nullptr);
    const bool linked = gst_element_link_many(source, convert, encoder, payloader, rtpCaps, nullptr);

    // A request pad is asked for only when the encoding chain linked.
    GstPad* sink = linked ? gst_element_request_pad_simple(webrtc_, "sink_%u") : nullptr;
    GstPad* out = gst_element_get_static_pad(rtpCaps, "src");
    // attached is false when there is no pad or the pads will not link.
    const bool attached = sink && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    if (attached) {
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        // The transceiver comes back as a reference, released after it is configured.
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            // Send-only direction and codec preferences from the same caps make the offer list
            // only this Opus stream.
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                         "codec-preferences", rtp, nullptr);
            gst_object_unref(transceiver);
        }
    }
    // Drops the request pad reference held here once the link is made or has failed.
    if (sink) gst_object_unref(sink);
    gst_caps_unref(rtp);
    if (!attached) throw failure("addTrack", "The programme cannot be encoded for publishing.");
    // Downstream first: a live source that starts before its peers are running
    // meets flushing pads and stops for good.
    for (GstElement* element : {rtpCaps, payloader, encoder, convert, source})
        gst_element_sync_state_with_parent(element);
    // Keeping the returned value in feed_ marks the connection as sending, so a second addTrack is
    // refused; close resets it.
    feed_ = programme->feed(source);
    co_return;
}

// Emits a webrtcbin action with a promise and resumes on the UI thread with its reply; the
// completion waits in pending_ so close can fail it.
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
            // The change function runs on a GStreamer thread; it takes its own reference so the
            // promise outlives the unref below.
            PromiseReply held(gst_promise_ref(promise), gst_promise_unref);
            context->relay->post([reply = context->reply, held] { reply.resolve(held); });
        },
        new Context{relay_, reply}, [](gpointer data) { delete static_cast<Context*>(data); });
    if (argument)
        g_signal_emit_by_name(webrtc_, action, argument, promise);
    else
        g_signal_emit_by_name(webrtc_, action, nullptr, promise);
    // Drops this function's reference; the reply still arrives through the change function, which
    // holds its own.
    gst_promise_unref(promise);
    PromiseReply result = co_await reply;
    // Finished completions are pruned after each wait, so pending_ keeps only waits still open.
    std::erase_if(pending_, [](const auto& completion) { return completion.done(); });
    co_return result;
}

// The options are ignored.
QCoro::Task<engine::SessionDescription> GstPeerConnection::createOffer(engine::Value) {
    // The only transceiver is send-only, which already asks to receive nothing.
    PromiseReply promise = co_await awaitPromise("create-offer", nullptr);
    if (auto error = promiseError(promise.get())) throw failure("createOffer", *error);
    GstWebRTCSessionDescription* offer = nullptr;
    // The offer comes out as a copy, freed once its text is taken.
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
    // Only "answer" maps to an answer; any other type, an empty one included, is passed as an
    // offer.
    const auto type = description.type == QLatin1String("answer") ? GST_WEBRTC_SDP_TYPE_ANSWER
                                                                   : GST_WEBRTC_SDP_TYPE_OFFER;
    // Freed however the wait ends, a closed connection included.
    DescriptionPtr gstDescription(gst_webrtc_session_description_new(type, sdp));
    PromiseReply promise = co_await awaitPromise(action, gstDescription.get());
    if (auto error = promiseError(promise.get())) throw failure(action, *error);
}

QCoro::Task<> GstPeerConnection::setLocalDescription(engine::SessionDescription description) {
    co_await setDescription("set-local-description", description);
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(engine::SessionDescription description) {
    co_await setDescription("set-remote-description", description);
}

// Returns nothing before a local description has been set.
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

// Returns at once when already closed. The relay closes first so no queued notification runs
// afterwards, then the timer and feed stop, and pipeline_ is cleared so ensureOpen refuses further
// calls. Open waits fail with "closed" before the pipeline stops.
QCoro::Task<> GstPeerConnection::close() {
    if (!pipeline_) co_return;
    relay_->close();
    livenessWatch_.stop();
    feed_.reset();
    GstElement* pipeline = std::exchange(pipeline_, nullptr);
    // webrtc_ belongs to the pipeline, so it is only cleared here.
    webrtc_ = nullptr;
    for (const auto& completion : std::exchange(pending_, {}))
        completion.fail(std::make_exception_ptr(failure("closed", "The connection was closed.")));
    // Moving to NULL can block, so it runs on a worker and the pipeline is released there.
    co_await engine::workers::run([pipeline] {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    });
}

}  // namespace gstmedia
