/*
 * Checks that SettingsPreferences writes to the given ini file, so a second instance on the same
 * path reads the values back. A removed key, a missing key or a value of the wrong kind all read
 * as nullopt.
 */
#include "engine/runtime/settings_preferences.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace engine;

TEST(SettingsPreferences, StoresTextAndBooleansAcrossInstances) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prefs.ini");
    {
        SettingsPreferences prefs(path);
        prefs.setString("veltrane_studio_stream_uuid", "abc-123");
        prefs.setBool("studio_tutorial_v1_completed", true);
        prefs.setString("gone", "x");
        prefs.remove("gone");
    }
    SettingsPreferences again(path);
    EXPECT_EQ(again.getString("veltrane_studio_stream_uuid"), "abc-123");
    EXPECT_EQ(again.getBool("studio_tutorial_v1_completed"), true);
    EXPECT_EQ(again.getString("gone"), std::nullopt);
    EXPECT_EQ(again.getBool("veltrane_studio_stream_uuid"), std::nullopt);
}
