#pragma once

#include "engine/plugin_registrar.h"

// Provides the speech recognizer facility.
extern "C" void speechRecognizerRegisterWithRegistrar(engine::PluginRegistrar& registrar);
