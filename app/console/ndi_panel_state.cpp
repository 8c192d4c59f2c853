/*
 * Keeps the NDI panel's status sentence, connection flags and upload throttle. It listens to the
 * bridge for frames and signal changes, and to the live board for mode changes. A connection
 * counter moves on at each connect and disconnect, so an upload that finishes late updates the
 * board and status only if it is still on the same connection. A frame is uploaded only while
 * showing on listen, with no upload running, and at least kUploadSpacingUs after the last upload
 * began. Without a messenger, the bridge talks to a pair of local messengers that nobody answers.
 */
#include "app/console/ndi_panel_state.h"

#include "app/config.h"
#include "app/services/api_client.h"
#include "app/services/api_exception.h"
#include "app/services/live_board_sync.h"
#include "app/support/screen_ref.h"
#include "engine/detached.h"
#include "engine/method_channel.h"

#include <chrono>

namespace {

// The service's own sentence for its failures, the panel's for any other.
QString serviceFailureText(std::exception_ptr failure, const QString& fallback) {
    // The failure is rethrown so it can be matched by type. An ApiException carries its own
    // message; anything else gets the fallback.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

qint64 steadyMicroseconds() {
    using namespace std::chrono;
    // This is used only when no clock is passed in. A steady clock keeps the upload spacing
    // unaffected by changes to the wall clock.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// unanswered_ is declared before bridge_, so it is built first and unanswered_->app already exists
// when bridge_ binds to it.
NdiPanelState::NdiPanelState(ApiClient& api, QString streamUuid, LiveBoardSync& board,
                             NdiPlatform platform, Clock clock, QObject* parent)
    : QObject(parent),
      api_(api),
      streamUuid_(std::move(streamUuid)),
      board_(board),
      openUrl_(std::move(platform.openUrl)),
      clock_(clock ? std::move(clock) : Clock(steadyMicroseconds)),
      unanswered_(platform.messenger ? nullptr : std::make_unique<Unanswered>()),
      bridge_(platform.messenger ? *platform.messenger : unanswered_->app) {
    QObject::connect(&board_, &LiveBoardSync::changed, this, &NdiPanelState::onLiveBoard);
    bridge_.setFrameListener([this](const NdiFrame& frame) { onFrame(frame); });
    QObject::connect(&bridge_, &NdiBridge::changed, this, &NdiPanelState::onNdi);
}

NdiPanelState::~NdiPanelState() {
    // Both listeners are cut first, so that nothing the bridge emits while it disposes can reach
    // onNdi or onLiveBoard of a panel being destroyed.
    QObject::disconnect(&board_, nullptr, this, nullptr);
    QObject::disconnect(&bridge_, nullptr, this, nullptr);
    // Asks the host to stop receiving: no receiver runs for a closed panel.
    engine::runDetached(bridge_.dispose(), "NDI disconnect");
}

QString NdiPanelState::ndiToolsUrl() const { return config::ndiToolsUrl(); }

void NdiPanelState::setStatus(QString status) {
    if (status == status_) return;
    status_ = std::move(status);
    emit changed();
}

QString NdiPanelState::receivingText(const QString& name) const {
    return showOnListen_ ? QStringLiteral("Receiving %1 — showing on listen").arg(name)
                         : QStringLiteral("Receiving %1 — preview only").arg(name);
}

QString NdiPanelState::listingText() const {
    // The bridge's own message, when it has one, takes precedence over the panel's listing
    // sentences.
    if (!bridge_.message().isEmpty()) return bridge_.message();
    if (bridge_.sources().isEmpty())
        return QStringLiteral("No NDI sources yet — enable NDI in EasyWorship, vMix, or OBS.");
    return QStringLiteral("Pick a source to show on listen.");
}

QCoro::Task<> NdiPanelState::boot() {
    ScreenRef self(this);
    co_await bridge_.refreshStatus();
    if (self.gone()) co_return;
    hostChecked_ = true;
    // Sources are listed only after the status request completes. If the panel goes away in
    // between, neither the list nor the status wording follows.
    co_await bridge_.listSources();
    if (self.gone()) co_return;
    setStatus(listingText());
}

QCoro::Task<> NdiPanelState::connect(NdiSource source) {
    ScreenRef self(this);
    // Bumping the counter means an upload from the previous source that completes later leaves the
    // new status alone.
    ++connection_;
    connecting_ = true;
    // The status is set directly, not through setStatus, so one changed signal covers both
    // connecting_ and the status.
    status_ = QStringLiteral("Connecting to %1…").arg(source.name);
    emit changed();
    QString outcome;
    try {
        co_await bridge_.connect(source.name);
        if (self.gone()) co_return;
        outcome = receivingText(source.name);
    } catch (const engine::ChannelUnanswered&) {
        // Nothing came back from the host: there is no sentence of its own to show.
        if (self.gone()) co_return;
        outcome = QStringLiteral("Could not connect to %1.").arg(source.name);
    } catch (const engine::PlatformException& e) {
        if (self.gone()) co_return;
        // The host's own message is shown when it has one. An empty or missing message gets a
        // generic line without the source name.
        const QString message = QString::fromStdString(e.message().value_or(std::string()));
        outcome = message.isEmpty() ? QStringLiteral("Could not connect.") : message;
    } catch (...) {
        if (self.gone()) co_return;
        outcome = QStringLiteral("Could not connect to %1.").arg(source.name);
    }
    // Every path that reaches this point clears connecting_. A panel that went away during the
    // await is left untouched.
    connecting_ = false;
    status_ = outcome;
    emit changed();
}

QCoro::Task<> NdiPanelState::disconnect() {
    ScreenRef self(this);
    // What is still on its way belongs to the connection being left.
    ++connection_;
    co_await bridge_.disconnect();
    if (self.gone()) co_return;
    // What was received is gone; say what the operator can do next.
    setStatus(listingText());
}

void NdiPanelState::onFrame(const NdiFrame& frame) {
    // frameArrived goes out for every still, even when nothing will be uploaded.
    emit frameArrived();
    if (!showOnListen_ || uploading_) return;
    const qint64 now = clock_();
    // Dropped, not queued: the next still the host sends is the next candidate.
    if (lastUploadStart_ && now - *lastUploadStart_ < kUploadSpacingUs) return;
    uploading_ = true;
    // Spacing is counted from the start of an upload, not from its end.
    lastUploadStart_ = now;
    emit changed();
    engine::runDetached(upload(frame), "NDI upload");
}

QCoro::Task<> NdiPanelState::upload(NdiFrame frame) {
    ScreenRef self(this);
    // The connection is captured before the await so it can be compared afterwards.
    const quint64 connection = connection_;
    QString outcome;
    bool shown = false;
    try {
        co_await api_.ndiCue(streamUuid_, frame.jpeg, frame.source);
        if (self.gone()) co_return;
        shown = true;
        outcome = QStringLiteral("Showing %1 on listen").arg(frame.source);
    } catch (...) {
        if (self.gone()) co_return;
        outcome = serviceFailureText(std::current_exception(),
                                     QStringLiteral("Could not send NDI to listen."));
    }
    // The throttle is freed whether or not the connection has changed. Otherwise one stale upload
    // would block every later frame.
    uploading_ = false;
    // The operator has disconnected or chosen another source meanwhile: what
    // the panel says now is theirs.
    if (connection == connection_) {
        // The board switches to NDI only after a successful upload on the current connection.
        if (shown) board_.show({LiveBoardMode::Ndi, frame.source});
        status_ = outcome;
    }
    emit changed();
}

QCoro::Task<> NdiPanelState::clear() {
    ScreenRef self(this);
    QString outcome;
    try {
        co_await api_.ndiClear(streamUuid_);
        if (self.gone()) co_return;
        // The board is marked cleared only on success; after a failure it keeps what it shows.
        board_.markCleared();
        outcome = QStringLiteral("NDI cleared from listen");
    } catch (...) {
        if (self.gone()) co_return;
        outcome =
            serviceFailureText(std::current_exception(), QStringLiteral("Could not clear NDI."));
    }
    setStatus(outcome);
}

void NdiPanelState::openNdiTools() {
    // Nothing happens when no openUrl callback was given.
    if (auto open = openUrl_) open(ndiToolsUrl());
}

void NdiPanelState::setShowOnListen(bool on) {
    if (on == showOnListen_) return;
    showOnListen_ = on;
    // The receiving line names the mode: keep it true to the switch.
    if (bridge_.connected() && !connecting_ && bridge_.source() && !bridge_.signalLost())
        status_ = receivingText(*bridge_.source());
    emit changed();
}

void NdiPanelState::onLiveBoard() {
    const auto mode = board_.mode();
    // Scripture or a song on the board means NDI is no longer on listen; other modes leave the
    // status as it is.
    if (mode == LiveBoardMode::Scripture || mode == LiveBoardMode::Song)
        setStatus(QStringLiteral("No NDI on listen"));
}

void NdiPanelState::onNdi() {
    // The status changes only when signalLost flips. changed is emitted on every bridge change
    // anyway, so the bridge's own fields redraw too.
    const bool lost = bridge_.signalLost();
    if (lost != signalLost_) {
        signalLost_ = lost;
        // A source that goes quiet is said so, not left frozen on its last still.
        if (lost)
            status_ = bridge_.message();
        else if (bridge_.connected() && bridge_.source())
            status_ = receivingText(*bridge_.source());
    }
    emit changed();
}
