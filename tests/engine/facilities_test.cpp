#include "engine/facilities/keychain_secure_storage.h"
#include "engine/facilities/settings_preferences.h"
#include "engine/platform_exception.h"
#include "tests/support/async.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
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

// Runs against the Secret Service of the private session that scripts/test starts.
TEST(KeychainSecureStorage, WritesReadsAndRemovesInTheKeyring) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run through scripts/test";
    KeychainSecureStorage store(QStringLiteral("VeltraneStudioTest"));
    const QString key = "token-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(testsupport::await(store.read(key)), std::nullopt);
    testsupport::await(store.write(key, "s3cret-token"));
    EXPECT_EQ(testsupport::await(store.read(key)), "s3cret-token");
    testsupport::await(store.remove(key));
    EXPECT_EQ(testsupport::await(store.read(key)), std::nullopt);
    testsupport::await(store.remove(key));  // removing twice is fine
}
