// "Windows" names the desktop mixer on every platform: Linux runs it on its own facilities.
// The publishing half of the desktop mixer: WHIP go-live, the watch over a
// running publication, publishing again when it is lost, and its end.
#include "app/models/failure.h"
#include "app/models/json_read.h"
#include "app/services/mixer/local_network.h"
#include "app/services/mixer/opus_sdp.h"
#include "app/services/mixer/plain_http.h"
#include "app/services/mixer/windows_studio_mixer.h"
#include "engine/detached.h"
#include "engine/facilities/completion.h"

#include <QCoroTimer>
#include <QUrl>

using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using namespace std::chrono_literals;

namespace {

constexpr auto kIceGatheringLimit = 2s;
// Not in the way of a new go-live for ever when a WHIP server stops answering.
constexpr auto kDeleteLimit = 10s;
// An attempt to publish again does not wait long for an answer: the network
// that failed may still be failing, and the next attempt comes soon.
constexpr auto kRetryPostLimit = 6s;
// How often a wait for the next attempt looks whether the network changed.
constexpr auto kNetworkLook = 500ms;

const QString kNoConnection = QStringLiteral(
    "The stream's server never received the audio — the connection could not be made. "
    "Check the network, then try again.");
const QString kStopped = QStringLiteral("Go live was stopped before it finished.");

// A WHIP endpoint that answered outside 200 to 299, with the service's own
// sentence when its answer carries one ({"message": ...}).
class WhipRefused : public AppException {
public:
    WhipRefused(int status, std::optional<QString> sentence)
        : AppException(QStringLiteral("WHIP failed (%1)").arg(status)), status_(status), sentence_(std::move(sentence)) {}
    // The address takes no publication any more (the event is not live, the
    // address is gone or not allowed); a busy server (408, 429, 5xx) may.
    bool final() const { return status_ >= 400 && status_ < 500 && status_ != 408 && status_ != 429; }
    QString sentence() const { return sentence_.value_or(message()); }

private:
    int status_;
    std::optional<QString> sentence_;
};

std::optional<QString> serviceSentence(const QByteArray& body) {
    const Json answer = Json::parse(body.toStdString(), nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    const auto found = answer.find("message");
    if (found == answer.end() || !found->is_string() || found->get<std::string>().empty()) return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

Json publishMessage(const char* state) { return Json{{"type", "publish"}, {"state", state}}; }

// One STUN server, except for a service on this machine: it needs no public
// address, and gathers on loopback beside the other interfaces (libnice
// leaves loopback out whenever another interface exists).
Value peerConnectionConfiguration(const QString& stunHost, const QUrl& whipUrl) {
    if (localnetwork::onThisMachine(whipUrl))
        return Value(ValueMap{{Value("sdpSemantics"), Value("unified-plan")},
                              {Value("iceServers"), Value(ValueList{})},
                              {Value("includeLoopback"), Value(true)}});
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

std::chrono::milliseconds WindowsStudioMixer::retryDelay(int failed) {
    if (failed >= 5) return 10s;
    return std::chrono::milliseconds(1000 << std::max(0, failed - 1));
}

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
    const quint64 generation = generation_;
    // "None" chosen means the operator wants no microphone: nothing is armed behind their back.
    if (!micStream_ && selectedInputId_ != QLatin1String("none")) co_await armMic(selectedInputId_);
    if (!micStream_) throw AppException(QStringLiteral("Arm a microphone in SOURCE before going live."));
    if (generation != generation_) throw AppException(kStopped);
    emit_(publishMessage("connecting"));
    co_await publish(whipUrl, generation, http_, std::nullopt);
    publishedUrl_ = whipUrl;
    publishState_ = QStringLiteral("connected");
    emit_(publishMessage("connected"));
}

QCoro::Task<> WindowsStudioMixer::publish(QString whipUrl, quint64 generation, QNetworkAccessManager& http,
                                          std::optional<std::chrono::milliseconds> postLimit) {
    auto self = shared_from_this();
    const quint64 attempt = ++attempts_;
    // A stop, a newer go-live or a newer attempt overtakes this one.
    auto overtaken = [this, generation, attempt] { return generation != generation_ || attempt != attempts_; };
    const QUrl address(whipUrl);
    auto connection = co_await stack().createPeerConnection(peerConnectionConfiguration(dependencies_.stunHost, address));
    if (overtaken()) {
        co_await connection->close();
        throw AppException(kStopped);
    }
    peerConnection_ = connection;
    std::exception_ptr failure;
    try {
        if (auto* desk = mix()) {
            // Listeners hear the desk's programme: the microphone through its
            // strip, the playlist when sent, Master and the layout.
            co_await connection->addTrack(desk->programme(), nullptr);
        } else {
            const auto stream = micStream_;
            if (!stream) throw AppException(QStringLiteral("Arm a microphone in SOURCE before going live."));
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

        auto post = plainRequest(http, QByteArrayLiteral("POST"), address, whipHeaders(), local->sdp.toUtf8(), postLimit);
        const auto reply = co_await std::move(post);
        if (reply.status < 200 || reply.status > 299) throw WhipRefused(reply.status, serviceSentence(reply.body));
        const std::optional<QString> resource =
            reply.location.isEmpty()
                ? std::nullopt
                : std::optional(address.resolved(QUrl(QString::fromUtf8(reply.location))).toString());
        if (overtaken()) {
            // A newer go-live or a stop took over while this one waited: end the
            // session just made instead of leaving it open on the server.
            if (resource) endSession(*resource);
            throw AppException(kStopped);
        }
        whipResourceUrl_ = resource;
        engine::SessionDescription answer{QStringLiteral("answer"), QString::fromUtf8(reply.body)};
        co_await connection->setRemoteDescription(std::move(answer));
        // An applied answer is not a publication: only media reaching the far
        // end is.
        co_await waitForConnection(connection, kConnectLimit);
        if (overtaken()) throw AppException(kStopped);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Overtaken work closes its own connection; a failed go-live leaves its
        // connection to the next stop.
        if (overtaken()) co_await connection->close();
        std::rethrow_exception(failure);
    }
    watchPublication(connection);
}

void WindowsStudioMixer::watchPublication(std::shared_ptr<engine::PeerConnection> connection) {
    std::weak_ptr<WindowsStudioMixer> weak = weak_from_this();
    std::weak_ptr<engine::PeerConnection> watched = connection;
    connection->onConnectionStateChange([weak, watched](engine::PeerConnectionState state) {
        auto self = weak.lock();
        auto connection = watched.lock();
        if (self && connection) self->onPublicationState(connection, state);
    });
}

void WindowsStudioMixer::onPublicationState(const std::shared_ptr<engine::PeerConnection>& connection,
                                            engine::PeerConnectionState state) {
    using State = engine::PeerConnectionState;
    if (connection != peerConnection_ || publishState_ != QLatin1String("connected")) return;
    // Disconnected rides through: the connection itself judges how long.
    if (state != State::Failed && state != State::Closed) return;
    engine::runDetached(recover(generation_), "Publishing again");
}

QCoro::Task<> WindowsStudioMixer::recover(quint64 generation) {
    auto self = shared_from_this();
    publishState_ = QStringLiteral("reconnecting");
    // The lost session is ended on the server without waiting for it: the
    // server may be the part that is gone.
    co_await closePublication(false);
    for (int attempt = 1; generation == generation_; ++attempt) {
        emit_(Json{{"type", "publish"}, {"state", "reconnecting"}, {"attempt", attempt}});
        const QString network = localnetwork::fingerprint();
        engine::Completion<AttemptEnd> ended;
        engine::runDetached(attemptOnce(generation, ended), "Publishing again");
        engine::runDetached(watchNetwork(network, ended), "Watching the network");
        const AttemptEnd end = co_await ended;
        if (generation != generation_) co_return;
        if (end.outcome == AttemptEnd::Connected) {
            publishState_ = QStringLiteral("connected");
            emit_(publishMessage("connected"));
            co_return;
        }
        co_await closePublication(false);
        if (generation != generation_) co_return;
        if (end.outcome == AttemptEnd::Refused) {
            publishState_ = QStringLiteral("idle");
            publishedUrl_.reset();
            emit_(Json{{"type", "publish"}, {"state", "failed"}, {"message", end.sentence.toStdString()}});
            co_return;
        }
        // A network that changed during the attempt is tried again at once.
        if (end.outcome == AttemptEnd::Failed) co_await waitForRetry(retryDelay(attempt), generation, network);
    }
}

QCoro::Task<> WindowsStudioMixer::attemptOnce(quint64 generation, engine::Completion<AttemptEnd> ended) {
    auto self = shared_from_this();
    // A connection kept open from before the loss may lead nowhere now.
    QNetworkAccessManager http;
    try {
        co_await publish(*publishedUrl_, generation, http, kRetryPostLimit);
        ended.resolve({AttemptEnd::Connected, {}});
    } catch (const WhipRefused& refused) {
        ended.resolve(refused.final() ? AttemptEnd{AttemptEnd::Refused, refused.sentence()}
                                      : AttemptEnd{AttemptEnd::Failed, {}});
    } catch (...) {
        engine::logFailure("An attempt to publish again", std::current_exception());
        ended.resolve({AttemptEnd::Failed, {}});
    }
}

QCoro::Task<> WindowsStudioMixer::watchNetwork(QString network, engine::Completion<AttemptEnd> ended) {
    while (!ended.done()) {
        co_await QCoro::sleepFor(kNetworkLook);
        if (localnetwork::fingerprint() != network) ended.resolve({AttemptEnd::NetworkChanged, {}});
    }
}

QCoro::Task<> WindowsStudioMixer::waitForRetry(std::chrono::milliseconds time, quint64 generation, QString network) {
    auto self = shared_from_this();
    const MixerDelay delay = dependencies_.delay ? dependencies_.delay : MixerDelay(realMixerDelay);
    // A cable put back, a network joined: the next attempt goes at once.
    for (auto waited = 0ms; waited < time; waited += kNetworkLook) {
        if (generation != generation_ || localnetwork::fingerprint() != network) co_return;
        co_await delay(std::min<std::chrono::milliseconds>(kNetworkLook, time - waited));
    }
}

QCoro::Task<> WindowsStudioMixer::endSession(QString resource) {
    auto self = shared_from_this();
    try {
        auto request = plainRequest(http_, QByteArrayLiteral("DELETE"), QUrl(resource), {}, {}, kDeleteLimit);
        co_await std::move(request);
    } catch (...) {
        // The session ends on the server by itself once media stops.
    }
}

QCoro::Task<> WindowsStudioMixer::closePublication(bool waitForDelete) {
    auto self = shared_from_this();
    if (auto resource = std::exchange(whipResourceUrl_, std::nullopt)) {
        auto deleted = endSession(*resource);
        if (waitForDelete) co_await std::move(deleted);
    }
    if (auto connection = std::exchange(peerConnection_, nullptr)) {
        connection->onIceGatheringStateChange({});
        connection->onConnectionStateChange({});
        co_await connection->close();
    }
}

QCoro::Task<> WindowsStudioMixer::stopPublish() {
    auto self = shared_from_this();
    ++generation_;
    publishedUrl_.reset();
    co_await closePublication();
    publishState_ = QStringLiteral("idle");
    emit_(publishMessage("idle"));
}
