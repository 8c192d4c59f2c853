#include "plugins/webrtc_gst/publication_liveness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using gstmedia::PublicationLiveness;
using Verdict = PublicationLiveness::Verdict;

namespace {

// What happened, in seconds from the first event: a receiver report ('r'),
// this machine's link going down ('d') or coming back ('u').
struct Event {
    double at;
    char what;
};

struct Case {
    std::string name;
    std::vector<Event> events;
    double checkAt;
    Verdict expected;
};

PublicationLiveness::Clock::time_point at(double seconds) {
    return PublicationLiveness::Clock::time_point(
        std::chrono::duration_cast<PublicationLiveness::Clock::duration>(std::chrono::duration<double>(seconds)));
}

std::vector<Event> reportsEvery(double gap, int count, double from = 0) {
    std::vector<Event> events;
    for (int i = 0; i < count; ++i) events.push_back({from + i * gap, 'r'});
    return events;
}

}  // namespace

TEST(PublicationLiveness, JudgesReportsByTheirIntervalRulesAndTheLinkByItsGrace) {
    const std::vector<Case> cases = {
        // A GStreamer receiver: an early second report, then its first
        // regular one 6.7 s later (the silence a 3 s floor took for a loss).
        {"early second report, long first interval", {{0, 'r'}, {0.48, 'r'}}, 0.48 + 6.7, Verdict::Live},
        {"a browser at the top of its draw", reportsEvery(7.2, 8), 7 * 7.2 + 7.4, Verdict::Live},
        {"silence past 1.5 intervals and the slack", reportsEvery(5, 3), 10 + 9.1, Verdict::Lost},
        {"silence just within", reportsEvery(5, 3), 10 + 8.9, Verdict::Live},
        {"a receiver that never reports", {}, 60, Verdict::Live},
        {"a large session reports less often", reportsEvery(12, 8), 7 * 12 + 19, Verdict::Live},
        {"and is lost past its own limit", reportsEvery(12, 8), 7 * 12 + 19.6, Verdict::Lost},
        {"link down a moment", {{0, 'r'}, {5, 'r'}, {6, 'd'}}, 8, Verdict::Interrupted},
        {"link down past the grace", {{0, 'r'}, {1, 'd'}}, 8.0, Verdict::Lost},
        {"link down just within the grace", {{0, 'r'}, {1, 'd'}}, 7.9, Verdict::Interrupted},
        // The outage swallowed a report: the wait starts again at the return.
        {"a 5 s outage ridden through", {{0, 'r'}, {5, 'r'}, {6, 'd'}, {11, 'u'}}, 11 + 8.9, Verdict::Live},
        {"silence after the return", {{0, 'r'}, {5, 'r'}, {6, 'd'}, {11, 'u'}}, 11 + 9.1, Verdict::Lost},
        // A gap that spanned an outage says nothing of the receiver's interval.
        {"an outage's gap is not an interval",
         {{0, 'r'}, {5, 'r'}, {10, 'r'}, {11, 'd'}, {16, 'u'}, {24, 'r'}},
         24 + 9.1,
         Verdict::Lost},
    };
    for (const auto& c : cases) {
        PublicationLiveness liveness;
        for (const auto& e : c.events) {
            if (e.what == 'r') liveness.reportArrived(at(e.at));
            else liveness.pathChanged(e.what == 'u', at(e.at));
        }
        EXPECT_EQ(liveness.verdict(at(c.checkAt)), c.expected) << c.name;
    }
}

TEST(PublicationLiveness, ARegularReceiverIsAllowedNineSeconds) {
    PublicationLiveness liveness;
    for (const auto& e : reportsEvery(5, 8)) liveness.reportArrived(at(e.at));
    EXPECT_EQ(liveness.reportLimit(), std::chrono::milliseconds(9000));
}
