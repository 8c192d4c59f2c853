#pragma once

#include "engine/plugin_registrar.h"

// Provides the share facility.
extern "C" void shareRegisterWithRegistrar(engine::PluginRegistrar& registrar);
