/*
 * Judges a publication from two inputs: reportArrived records receiver reports and the gaps
 * between them, pathChanged records when the path closes and reopens, and verdict reads both.
 */
#include "plugins/webrtc_gst/publication_liveness.h"

#include <algorithm>
#include <numeric>

namespace gstmedia {

namespace {
// Enough to follow a receiver whose interval grows with its session.
constexpr std::size_t kGapsKept = 8;
}  // namespace

void PublicationLiveness::reportArrived(Clock::time_point at) {
    // Duplicate or out-of-order reports are ignored, so every recorded gap is positive.
    if (lastReport_ && at <= *lastReport_) return;
    const bool outageBetween = lastReport_ && reopenedAt_ && *reopenedAt_ > *lastReport_;
    // A gap that spans a reopening includes the outage, so it is left out of the average.
    if (lastReport_ && !outageBetween) {
        gaps_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(at - *lastReport_));
        if (gaps_.size() > kGapsKept) gaps_.pop_front();
    }
    lastReport_ = at;
}

void PublicationLiveness::pathChanged(bool open, Clock::time_point at) {
    if (!open) {
        if (!closedSince_) closedSince_ = at;
        return;
    }
    if (!closedSince_) return;
    closedSince_.reset();
    reopenedAt_ = at;
}

std::chrono::milliseconds PublicationLiveness::reportLimit() const {
    using std::chrono::milliseconds;
    milliseconds interval = kReportInterval;
    if (!gaps_.empty()) {
        const milliseconds total = std::accumulate(gaps_.begin(), gaps_.end(), milliseconds(0));
        interval = std::max(interval, total / static_cast<milliseconds::rep>(gaps_.size()));
    }
    // With no gaps, 5000 ms × 1.5 + 1500 = 9000 ms; a mean gap of 8000 ms gives 12000 + 1500 =
    // 13500 ms.
    return milliseconds(static_cast<milliseconds::rep>(kLargestDraw * double(interval.count()))) + kSlack;
}

PublicationLiveness::Verdict PublicationLiveness::verdict(Clock::time_point now) const {
    // A closed path turns Lost only after kOutageGrace; reopening clears closedSince_ and restarts
    // the report wait.
    if (closedSince_) return now - *closedSince_ >= kOutageGrace ? Verdict::Lost : Verdict::Interrupted;
    // A receiver that never reported promised nothing: the transport alone tells.
    if (!lastReport_) return Verdict::Live;
    // The wait runs from whichever is later, the last report or the reopening.
    const Clock::time_point since = reopenedAt_ ? std::max(*lastReport_, *reopenedAt_) : *lastReport_;
    return now - since > reportLimit() ? Verdict::Lost : Verdict::Live;
}

}  // namespace gstmedia
