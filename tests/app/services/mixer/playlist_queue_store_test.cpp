/*
 * Tests PlaylistQueueStore, which keeps a stream's playlist queue as JSON text in preferences. The
 * fixture pairs fake preferences with a file-existence callback that reads `existing`, so each
 * test decides which local paths exist. Loading never rewrites what is stored: any damaged entry
 * makes the whole load empty. Saving omits unset optional keys, and usable filters entries by
 * whether they can still be played.
 */
#include "app/services/mixer/playlist_queue_store.h"
#include "tests/support/fake_facilities.h"

#include <gtest/gtest.h>

namespace {

// The preferences key for stream "s1"; every test here stores under it.
const QString kKey = QStringLiteral("studio_desktop.playlist_queue.s1");

struct StoreFixture : ::testing::Test {
    testsupport::FakePreferences preferences;
    QStringList existing;
    PlaylistQueueStore store{preferences, [this](const QString& path) { return existing.contains(path); }};
};

TEST_F(StoreFixture, DamagedOrForeignTextLoadsEmptyAndStaysStored) {
    // Each text breaks the format in one way: not JSON, not an array, a non-object element, a
    // numeric id, a string assetId, or a boolean localPath.
    for (const char* text : {"not json", R"({"id":"a"})", R"([{"id":"a"}, 3])", R"([{"id":5}])",
                             R"([{"id":"a","assetId":"12"}])", R"([{"id":"a","localPath":false}])"}) {
        preferences.strings[kKey] = QString::fromUtf8(text);
        EXPECT_TRUE(store.load(QStringLiteral("s1")).isEmpty()) << text;
        EXPECT_EQ(preferences.strings[kKey], QString::fromUtf8(text));
    }
    // An empty stream id and an id with nothing stored both load empty.
    EXPECT_TRUE(store.load(QString()).isEmpty());
    EXPECT_TRUE(store.load(QStringLiteral("nothing-stored")).isEmpty());
}

TEST_F(StoreFixture, LoadReadsDefaultsRoundsAssetIdsAndDropsEmptyIds) {
    // The first entry's empty id drops it. assetId 12.6 rounds to 13 and -2.5 to -3, so halves
    // round away from zero. A null title reads as "Audio", a null url as "", and a null assetId as
    // none.
    preferences.strings[kKey] = QStringLiteral(
        R"([{"id":"","title":"gone"},{"id":"asset-1","assetId":12.6},)"
        R"({"id":"asset-2","title":"Hymn","url":"https://x/a.mp3","assetId":-2.5,"localPath":"/t/a.mp3"},)"
        R"({"id":"asset-3","title":null,"url":null,"assetId":null}])");
    const auto entries = store.load(QStringLiteral("s1"));
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], (PlaylistQueueEntry{"asset-1", "Audio", "", 13, std::nullopt}));
    EXPECT_EQ(entries[1], (PlaylistQueueEntry{"asset-2", "Hymn", "https://x/a.mp3", -3, QStringLiteral("/t/a.mp3")}));
    EXPECT_EQ(entries[2], (PlaylistQueueEntry{"asset-3", "Audio", "", std::nullopt, std::nullopt}));
}

TEST_F(StoreFixture, SaveWritesOnlySetOptionalKeysAndLoadsBackInOrder) {
    const QList<PlaylistQueueEntry> entries = {
        {"asset-7", "Hymn", "https://x/7.mp3", 7, QStringLiteral("/t/7.mp3")},
        {"local-1", "Walk-in", "", std::nullopt, QString()},
    };
    store.save(QStringLiteral("s1"), entries);
    // An unset assetId and an empty localPath leave their keys out, while url is written even when
    // it is empty.
    EXPECT_EQ(preferences.strings[kKey].toStdString(),
              R"([{"id":"asset-7","title":"Hymn","url":"https://x/7.mp3","assetId":7,"localPath":"/t/7.mp3"},)"
              R"({"id":"local-1","title":"Walk-in","url":""}])");
    const auto loaded = store.load(QStringLiteral("s1"));
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], entries[0]);
    // The empty localPath that was saved comes back as no path at all.
    EXPECT_FALSE(loaded[1].localPath);

    // An empty stream id writes nothing, so only the "s1" string remains.
    store.save(QString(), entries);
    EXPECT_EQ(preferences.strings.size(), 1u);
}

TEST_F(StoreFixture, UsableKeepsEntriesWithALocalFileOrAWebAddress) {
    existing = {QStringLiteral("/t/here.mp3")};
    const QList<PlaylistQueueEntry> entries = {
        {"a", "", "", std::nullopt, QString()},                                  // nothing to play from
        {"b", "", "", std::nullopt, QStringLiteral("/t/here.mp3")},              // local file present
        {"c", "", "https://x/c.mp3", std::nullopt, QStringLiteral("/t/gone.mp3")},  // deleted, but fetchable
        {"d", "", "ftp://x/d.mp3", std::nullopt, QStringLiteral("/t/gone.mp3")},    // deleted, not fetchable
        {"e", "", "http://x/e.mp3", std::nullopt, std::nullopt},
    };
    QStringList ids;
    // Only an existing local file or an http or https address counts: "a" has neither, and "d" has
    // only an ftp address. Order is kept.
    for (const auto& entry : store.usable(entries)) ids.append(entry.id);
    EXPECT_EQ(ids, (QStringList{"b", "c", "e"}));
}

}  // namespace
