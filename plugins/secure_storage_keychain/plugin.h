#pragma once

#include "engine/plugin_registrar.h"

// Provides the secure storage for the session token: the desktop's keyring.
extern "C" void secureStorageRegisterWithRegistrar(engine::PluginRegistrar& registrar);
