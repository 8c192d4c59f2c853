#pragma once

#include "engine/plugin_registrar.h"

// Provides the speech recognizer and voice trainer facilities.
extern "C" void speechRecognizerRegisterWithRegistrar(engine::PluginRegistrar& registrar);
