/*
 * Checks the keychain store on one fresh key through a whole cycle: absent at first, written, read
 * back, removed, and removed a second time without an error.
 */
#include "plugins/secure_storage_keychain/keychain_secure_storage.h"
#include "tests/support/async.h"

#include <QUuid>
#include <gtest/gtest.h>

// Runs against the Secret Service of the private session that scripts/test starts.
TEST(KeychainSecureStorage, WritesReadsAndRemovesInTheKeyring) {
    // Without a session bus there is no Secret Service to reach, so the test is skipped instead of
    // failing.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no session bus: run through scripts/test";
    KeychainSecureStorage store(QStringLiteral("VeltraneStudioTest"));
    // A fresh UUID per run keeps this key apart from any key left by an earlier run, so the first
    // read can expect nothing.
    const QString key = "token-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(testsupport::await(store.read(key)), std::nullopt);
    testsupport::await(store.write(key, "s3cret-token"));
    EXPECT_EQ(testsupport::await(store.read(key)), "s3cret-token");
    testsupport::await(store.remove(key));
    EXPECT_EQ(testsupport::await(store.read(key)), std::nullopt);
    testsupport::await(store.remove(key));  // removing twice is fine
}
