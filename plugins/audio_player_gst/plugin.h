#pragma once

#include "engine/plugin_registrar.h"

// Provides the audio-file player facility.
extern "C" void audioPlayerRegisterWithRegistrar(engine::PluginRegistrar& registrar);
