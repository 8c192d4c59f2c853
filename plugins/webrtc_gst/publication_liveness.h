#pragma once

#include <chrono>
#include <deque>
#include <optional>

namespace gstmedia {

// Whether a publication's media still reaches the far end, as far as the
// sender can know: the receiver's RTCP reports, judged by RFC 3550's interval
// rules, and the path as this machine sees it (its own link, the transport).
//
// webrtcbin's states never notice a far end that went quiet or a cable that
// was pulled (libnice's keep-alives give up only after 50 s), so these two
// are what tells. A receiver reports every 5 s drawn between 0.5 and 1.5
// times (more for a large session): silence beyond the largest draw plus some
// slack means the reports, or the media they answer, no longer get through.
// A path closed for a moment may swallow a report; its reopening restarts
// the wait.
class PublicationLiveness {
public:
    using Clock = std::chrono::steady_clock;
    enum class Verdict {
        Live,         // reports arrive as they should, or none were ever promised
        Interrupted,  // the path is closed; media may flow again when it reopens
        Lost,         // not coming back by itself
    };

    // RFC 3550's smallest report interval, and the largest draw of its randomisation.
    static constexpr std::chrono::seconds kReportInterval{5};
    static constexpr double kLargestDraw = 1.5;
    // For the report's way and a busy receiver.
    static constexpr std::chrono::milliseconds kSlack{1500};
    // A path closed this long is a lost publication: long enough to ride
    // through a few seconds' outage, short enough to start over within 10 s.
    static constexpr std::chrono::seconds kOutageGrace{7};

    void reportArrived(Clock::time_point at);
    void pathChanged(bool open, Clock::time_point at);
    Verdict verdict(Clock::time_point now) const;

    // The longest silence of a reporting receiver that still counts as normal.
    std::chrono::milliseconds reportLimit() const;

private:
    std::optional<Clock::time_point> lastReport_;
    std::optional<Clock::time_point> closedSince_;
    std::optional<Clock::time_point> reopenedAt_;
    std::deque<std::chrono::milliseconds> gaps_;  // the most recent, outages left out
};

}  // namespace gstmedia
