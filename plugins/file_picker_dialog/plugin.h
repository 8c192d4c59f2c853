#pragma once

#include "engine/plugin_registrar.h"

// Provides the file picker facility.
extern "C" void filePickerRegisterWithRegistrar(engine::PluginRegistrar& registrar);
