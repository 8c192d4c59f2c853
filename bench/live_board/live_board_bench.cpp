// Figures for the scripture entry: keystroke to ghost hint drawn, and
// keystroke to suggestions shown against the stand-in service (the 250 ms
// pause included, and without it). Median, 95th percentile and worst, in ms.
#include "app/console/church_live_board_state.h"
#include "app/panels/board/church_live_board.h"
#include "app/panels/board/scripture_entry.h"
#include "app/panels/board/scripture_panel.h"
#include "app/panels/common/row_list.h"
#include "app/services/api_client.h"
#include "tests/support/async.h"
#include "tests/support/devservice_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Sorts its own copy of the samples and reads each quantile at index q·n, capped at the last
// index: for the 300 ghost samples the median is element 150 and the 95th percentile element 285.
void report(const char* what, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) {
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    };
    std::printf("%-44s median %8.3f  p95 %8.3f  worst %8.3f ms  (n=%zu)\n", what, at(0.5), at(0.95),
                ms.back(), ms.size());
}

// Select all and delete, as the operator would, and let the panel settle.
void emptyEntry(ScriptureEntry* entry, const ScripturePanelState& state) {
    QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(entry, Qt::Key_Backspace);
    // Waits for the suggestions to clear so that the next timed keystroke starts from an empty
    // list rather than one left by the previous query.
    testsupport::waitUntil([&] { return state.suggestions().isEmpty(); });
}

}  // namespace

int main(int argc, char** argv) {
    // Set before the QApplication is built, so that the widgets render without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    testsupport::DevServiceProcess service;
    if (!service.running()) {
        std::fprintf(stderr, "the stand-in service did not start\n");
        return 1;
    }
    ApiClient api(service.baseUrl());
    const LoginResult signedIn = testsupport::await(api.login(
        testsupport::DevServiceProcess::kDemoEmail, testsupport::DevServiceProcess::kDemoPassword));
    api.token = signedIn.token;
    const CreatorHome home = testsupport::await(api.creatorHome());
    const QString stream = home.streams().first().uuid();

    ChurchLiveBoard board(api, stream, nullptr);
    board.resize(560, 1200);
    board.show();
    ScripturePanelState& state = board.state().scripture();
    ScriptureEntry* entry = board.scripturePanel()->entry();
    // Typing starts only once the panel has reached its initial status.
    testsupport::waitUntil([&] { return state.status() == "No scripture on listen"; });

    std::vector<double> ghost;
    // The first round warms the glyph caches and is not counted.
    for (int i = 0; i <= 300; ++i) {
        emptyEntry(entry, state);
        // The J is typed before the clock starts, so only the O keystroke is timed.
        QTest::keyClick(entry, Qt::Key_J);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(entry, Qt::Key_O);
        // Forces the paint now, so that drawing the ghost hint falls inside the timed span.
        entry->repaint();
        if (i > 0) ghost.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Checked after the clock is read, so the check costs nothing in the figure; the comma
        // operator prints and returns 1.
        if (entry->ghost() != "shua") return std::fprintf(stderr, "no ghost hint\n"), 1;
    }
    report("keystroke to ghost hint drawn", ghost);

    const char* queries[] = {"jn3:16", "rom8:28", "ps23:1", "gen1:1", "1 cor13:4"};
    std::vector<double> shown, afterPause;
    RowList* list = board.scripturePanel()->suggestionList();
    // Each of the five queries is measured eight times.
    for (int i = 0; i < 40; ++i) {
        emptyEntry(entry, state);
        const QString query = QString::fromLatin1(queries[i % 5]);
        // All but the last character is typed untimed; only the final keystroke that completes the
        // query starts the clock.
        QTest::keyClicks(entry, query.chopped(1));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(entry, query.back().toLatin1());
        if (!testsupport::waitUntil([&] { return list->count() > 0; }, std::chrono::seconds(5)))
            return std::fprintf(stderr, "no suggestions for %s\n", queries[i % 5]), 1;
        list->repaint();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        shown.push_back(ms);
        // Takes away the panel's suggestion delay, converted to milliseconds, to leave the service
        // and drawing time.
        afterPause.push_back(ms - double(ScripturePanelState::kSuggestDelay.count()));
    }
    report("keystroke to suggestions shown", shown);
    report("  of which after the 250 ms pause", afterPause);
    return 0;
}
