#pragma once

#include "engine/plugin_registrar.h"

// Provides the video player facility.
extern "C" void videoPlayerRegisterWithRegistrar(engine::PluginRegistrar& registrar);
