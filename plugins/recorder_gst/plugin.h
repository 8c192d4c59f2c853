#pragma once

#include "engine/plugin_registrar.h"

// Provides the recorder facility.
extern "C" void recorderRegisterWithRegistrar(engine::PluginRegistrar& registrar);
