#pragma once

#include "engine/plugin_registrar.h"

// Provides the URL launcher facility.
extern "C" void urlLauncherRegisterWithRegistrar(engine::PluginRegistrar& registrar);
