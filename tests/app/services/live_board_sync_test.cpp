/*
 * Tests the live board's mode parsing and the rule for when LiveBoardSync emits changed.
 */
#include "app/services/live_board_sync.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

// Matching is exact and case-sensitive: capitalised, unknown, empty and absent text all give no
// mode.
TEST(LiveBoardModeFrom, OnlyTheExactNamesMapToAMode) {
    const struct {
        std::optional<QString> text;
        std::optional<LiveBoardMode> mode;
    } cases[] = {
        {QStringLiteral("scripture"), LiveBoardMode::Scripture},
        {QStringLiteral("song"), LiveBoardMode::Song},
        {QStringLiteral("ndi"), LiveBoardMode::Ndi},
        {QStringLiteral("Scripture"), std::nullopt},
        {QStringLiteral("none"), std::nullopt},
        {QString(), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(liveBoardModeFrom(c.text), c.mode) << c.text.value_or("(absent)").toStdString();
}

// apply() signals only when the mode actually differs, while each mark call signals even when
// repeated. The count of 5 is apply(Song) once, then markSong, markNdi and markCleared twice.
TEST(LiveBoardSync, ApplyTellsOnlyOnChangeWhileMarksAlwaysTell) {
    LiveBoardSync sync;
    QSignalSpy told(&sync, &LiveBoardSync::changed);
    EXPECT_EQ(sync.mode(), std::nullopt);

    sync.apply(std::nullopt);
    EXPECT_EQ(told.count(), 0);
    sync.apply(LiveBoardMode::Song);
    sync.apply(LiveBoardMode::Song);
    EXPECT_EQ(told.count(), 1);

    sync.markSong();
    EXPECT_EQ(told.count(), 2);
    sync.markNdi();
    EXPECT_EQ(sync.mode(), LiveBoardMode::Ndi);
    sync.markCleared();
    sync.markCleared();
    EXPECT_EQ(sync.mode(), std::nullopt);
    EXPECT_EQ(told.count(), 5);
    sync.markScripture();
    EXPECT_EQ(sync.mode(), LiveBoardMode::Scripture);
}
