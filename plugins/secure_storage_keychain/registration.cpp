/*
 * Registers the keyring store, under its default service name, as the secure storage facility.
 */
#include "plugins/secure_storage_keychain/plugin.h"
#include "plugins/secure_storage_keychain/keychain_secure_storage.h"

extern "C" __attribute__((visibility("default"))) void secureStorageRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::SecureStorage>(std::make_shared<KeychainSecureStorage>());
}
