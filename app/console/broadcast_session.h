#pragma once

#include "app/console/field_change.h"
#include "app/models/broadcast.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class AuthState;
class ChassisControls;
class MixerBridge;
class StatusLine;

// What a late answer belongs to: the stream chosen when the operation began,
// and which choice of it (choosing the same stream again is another one).
struct SessionTicket {
    QString stream;
    quint64 generation = 0;
    bool operator==(const SessionTicket&) const = default;
};

// The broadcast session of the console: the creator's home, the stream and
// event worked on, going live, pausing, resuming, ending and the on-air clock.
class BroadcastSession : public QObject {
    Q_OBJECT
public:
    struct Fields {
        std::optional<CreatorHome> home;
        std::optional<StreamSummary> stream;
        std::optional<EventSummary> event;
        bool onAir = false;
        // On air, and the lost publication is being published again: the attempt.
        std::optional<int> reconnectAttempt;
        bool resumePending = false;
        // A go-live, pause or end is under way.
        bool busy = false;
        std::optional<std::chrono::steady_clock::time_point> liveSince;
        std::chrono::milliseconds elapsed{0};
        bool operator==(const Fields&) const = default;
    };
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    BroadcastSession(AuthState& auth, MixerBridge& mixer, StatusLine& line, const ChassisControls& chassis,
                     Now clock, QObject* parent);

    const Fields& fields() const { return f_; }
    QString streamUuid() const { return f_.stream ? f_.stream->uuid() : QString(); }

    SessionTicket ticket() const { return {streamUuid(), generation_}; }
    // The console is still shown and still on the ticket's choice of stream.
    bool holds(const SessionTicket& ticket) const;
    // The console is no longer shown: nothing is written after this.
    void retire();
    bool retired() const { return retired_; }

    // Derived values.
    std::optional<qint64> openEventId() const;
    bool galleryReady() const;
    std::optional<QString> listenUrl() const;
    QString clock() const;
    bool goLiveAllowed() const;

    // The stream worked on from start-up, or chosen by the operator.
    void begin(std::optional<CreatorHome> home, std::optional<StreamSummary> stream,
               std::optional<EventSummary> event, bool resumePending);
    void switchTo(const StreamSummary& stream);

    QCoro::Task<> goLive();
    QCoro::Task<> pause();
    QCoro::Task<> end();
    void stopClock();

    static inline const QString kBackOnAir = QStringLiteral("Back on air.");
    static inline const QString kSilence =
        QStringLiteral("Listeners hear silence — check the microphone and the faders.");
    static constexpr std::chrono::seconds kBackOnAirShown{4};

signals:
    void changed();
    // On air after a go-live or resume: the event may be new.
    void wentLive();
    // The event was ended: its gallery goes with it.
    void ended();

private:
    template <class Change>
    void update(Change&& change) {
        const QString before = streamUuid();
        if (!applyFieldChange(f_, std::forward<Change>(change))) return;
        // The mixer's per-stream choices follow the stream, however it was chosen.
        if (streamUuid() != before) followStream();
        emit changed();
    }
    void followStream();
    enum class Leaving { Pause, End };
    // Pause and end differ only in the service call and what stays open.
    QCoro::Task<> leaveAir(Leaving how);
    void startClock();
    std::chrono::steady_clock::time_point now() const;
    // What the publication's state means for an operator on air: reconnecting,
    // back, lost for good, or listeners hearing silence.
    void onMixer();
    void publicationLost();
    QString onAirSentence() const;

    AuthState& auth_;
    MixerBridge& mixer_;
    StatusLine& line_;
    const ChassisControls& chassis_;
    Now now_;
    QTimer clockTimer_;
    QTimer backOnAir_;  // how long "Back on air." stays before the on-air sentence
    quint64 generation_ = 0;
    bool retired_ = false;
    Fields f_;
};
