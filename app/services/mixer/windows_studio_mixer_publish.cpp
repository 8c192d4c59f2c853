// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.
// The publishing half of the desktop mixer: WHIP go-live, the watch over a
// running publication, and its end.
#include "app/models/failure.h"
#include "app/services/mixer/opus_sdp.h"
#include "app/services/mixer/plain_http.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/facilities/completion.h"

#include <QUrl>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using namespace std::chrono_literals;

namespace {

constexpr auto kIceGatheringLimit = 2s;
// Not in the way of a new go-live for ever when a WHIP server stops answering.
constexpr auto kDeleteLimit = 10s;

const QString kNoConnection = QStringLiteral(
    "The stream's server never received the audio — the connection could not be made. "
    "Check the network, then try again.");
const QString kConnectionLost = QStringLiteral(
    "The connection to the stream was lost — listeners hear nothing now. "
    "Check the network, then press Resume.");

Json publishMessage(const char* state) { return Json{{"type", "publish"}, {"state", state}}; }

Value peerConnectionConfiguration(const QString& stunHost) {
    const std::string stun = "stun:" + stunHost.toStdString() + ":19302";
    return Value(ValueMap{
        {Value("sdpSemantics"), Value("unified-plan")},
        {Value("iceServers"), Value(ValueList{Value(ValueMap{{Value("urls"), Value(ValueList{Value(stun)})}})})},
    });
}

QList<QPair<QByteArray, QByteArray>> whipHeaders() {
    return {{"Content-Type", "application/sdp"}, {"Accept", "application/sdp"}};
}

Value offerConstraints() {
    return Value(ValueMap{{Value("mandatory"), Value(ValueMap{{Value("OfferToReceiveAudio"), Value(false)},
                                                              {Value("OfferToReceiveVideo"), Value(false)}})}});
}

}  // namespace

QCoro::Task<> WindowsStudioMixer::waitForIce(std::shared_ptr<engine::PeerConnection> connection) {
    if (connection->iceGatheringState() == engine::IceGatheringState::Complete) co_return;
    engine::Completion<> gathered;
    connection->onIceGatheringStateChange([gathered](engine::IceGatheringState state) {
        if (state == engine::IceGatheringState::Complete) gathered.resolve();
    });
    // Past the limit the offer goes with the candidates found so far.
    QTimer::singleShot(kIceGatheringLimit, Qt::PreciseTimer, [gathered] { gathered.resolve(); });
    co_await gathered;
    connection->onIceGatheringStateChange({});
}

QCoro::Task<> WindowsStudioMixer::waitForConnection(std::shared_ptr<engine::PeerConnection> connection,
                                                    std::chrono::milliseconds limit) {
    using State = engine::PeerConnectionState;
    if (connection->connectionState() == State::Connected) co_return;
    engine::Completion<> connected;
    const auto noConnection = std::make_exception_ptr(AppException(kNoConnection));
    connection->onConnectionStateChange([connected, noConnection](State state) {
        if (state == State::Connected) connected.resolve();
        if (state == State::Failed || state == State::Closed) connected.fail(noConnection);
    });
    QTimer::singleShot(limit, Qt::PreciseTimer, [connected, noConnection] { connected.fail(noConnection); });
    std::exception_ptr failure;
    try {
        co_await connected;
    } catch (...) {
        failure = std::current_exception();
    }
    connection->onConnectionStateChange({});
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> WindowsStudioMixer::goLive(QString whipUrl) {
    auto self = shared_from_this();
    co_await stopPublish();
    // "None" chosen means the operator wants no microphone: nothing is armed behind their back.
    if (!micStream_ && selectedInputId_ != QLatin1String("none")) co_await armMic(selectedInputId_);
    if (!micStream_) throw AppException(QStringLiteral("Arm a microphone in SOURCE before going live."));
    emit_(publishMessage("connecting"));

    auto connection = co_await stack().createPeerConnection(peerConnectionConfiguration(dependencies_.stunHost));
    peerConnection_ = connection;
    if (auto* desk = mix()) {
        // Listeners hear the desk's programme: the microphone through its
        // strip, the playlist when sent, Master and the layout.
        co_await connection->addTrack(desk->programme(), nullptr);
    } else {
        const auto stream = micStream_;
        const auto tracks = stream->getTracks();
        for (const auto& track : tracks) co_await connection->addTrack(track, stream);
    }
    auto offer = co_await connection->createOffer(offerConstraints());
    // Arguments are built before each co_await: GCC 12 destroys braced temporaries there twice.
    engine::SessionDescription rewritten{QStringLiteral("offer"), preferHighQualityOpus(offer.sdp)};
    co_await connection->setLocalDescription(std::move(rewritten));
    co_await waitForIce(connection);
    const auto local = co_await connection->getLocalDescription();
    if (!local || local->sdp.isEmpty()) throw AppException(QStringLiteral("No local session description yet"));

    auto post = plainRequest(http_, QByteArrayLiteral("POST"), QUrl(whipUrl), whipHeaders(), local->sdp.toUtf8());
    const auto reply = co_await std::move(post);
    if (reply.status < 200 || reply.status > 299)
        throw AppException(QStringLiteral("WHIP failed (%1)").arg(reply.status));
    const std::optional<QString> resource =
        reply.location.isEmpty()
            ? std::nullopt
            : std::optional(QUrl(whipUrl).resolved(QUrl(QString::fromUtf8(reply.location))).toString());
    if (peerConnection_ != connection) {
        // A newer go-live or a stop took over while this one waited: end the
        // session just made instead of leaving it open on the server.
        if (resource) plainRequest(http_, QByteArrayLiteral("DELETE"), QUrl(*resource), {}, {}, kDeleteLimit);
        throw AppException(QStringLiteral("Go live was stopped before it finished."));
    }
    whipResourceUrl_ = resource;
    engine::SessionDescription answer{QStringLiteral("answer"), QString::fromUtf8(reply.body)};
    co_await connection->setRemoteDescription(std::move(answer));
    // An applied answer is not a publication: only media reaching the far
    // end is.
    co_await waitForConnection(connection, kConnectLimit);
    if (peerConnection_ != connection) throw AppException(QStringLiteral("Go live was stopped before it finished."));
    watchPublication(connection);
    publishState_ = QStringLiteral("connected");
    emit_(publishMessage("connected"));
}

void WindowsStudioMixer::watchPublication(std::shared_ptr<engine::PeerConnection> connection) {
    std::weak_ptr<WindowsStudioMixer> weak = weak_from_this();
    std::weak_ptr<engine::PeerConnection> watched = connection;
    connection->onConnectionStateChange([weak, watched](engine::PeerConnectionState state) {
        auto self = weak.lock();
        auto connection = watched.lock();
        if (self && connection) self->onPublicationState(connection, state);
    });
    disconnectGrace_.disconnect();
    QObject::connect(&disconnectGrace_, &QTimer::timeout, [weak, watched] {
        auto self = weak.lock();
        auto connection = watched.lock();
        if (self && connection && connection == self->peerConnection_ &&
            connection->connectionState() != engine::PeerConnectionState::Connected)
            self->losePublication(kConnectionLost);
    });
}

void WindowsStudioMixer::onPublicationState(const std::shared_ptr<engine::PeerConnection>& connection,
                                            engine::PeerConnectionState state) {
    using State = engine::PeerConnectionState;
    if (connection != peerConnection_ || publishState_ != QLatin1String("connected")) return;
    if (state == State::Connected) {
        disconnectGrace_.stop();
    } else if (state == State::Disconnected) {
        // A short outage may mend itself; a longer one is a lost publication.
        if (!disconnectGrace_.isActive()) disconnectGrace_.start(kDisconnectGrace);
    } else if (state == State::Failed || state == State::Closed) {
        losePublication(kConnectionLost);
    }
}

QCoro::Task<> WindowsStudioMixer::losePublication(QString sentence) {
    auto self = shared_from_this();
    disconnectGrace_.stop();
    publishState_ = QStringLiteral("idle");
    emit_(Json{{"type", "publish"}, {"state", "failed"}, {"message", sentence.toStdString()}});
    co_await closePublication();
}

QCoro::Task<> WindowsStudioMixer::closePublication() {
    auto self = shared_from_this();
    if (auto resource = std::exchange(whipResourceUrl_, std::nullopt)) {
        try {
            auto request = plainRequest(http_, QByteArrayLiteral("DELETE"), QUrl(*resource), {}, {}, kDeleteLimit);
            co_await std::move(request);
        } catch (...) {
            // The session ends on the server by itself once media stops.
        }
    }
    if (auto connection = std::exchange(peerConnection_, nullptr)) {
        connection->onIceGatheringStateChange({});
        connection->onConnectionStateChange({});
        co_await connection->close();
    }
}

QCoro::Task<> WindowsStudioMixer::stopPublish() {
    auto self = shared_from_this();
    disconnectGrace_.stop();
    co_await closePublication();
    publishState_ = QStringLiteral("idle");
    emit_(publishMessage("idle"));
}
