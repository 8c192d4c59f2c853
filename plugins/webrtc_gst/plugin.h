#pragma once

#include "engine/plugin_registrar.h"

// Provides the WebRTC stack facility.
extern "C" void webrtcStackRegisterWithRegistrar(engine::PluginRegistrar& registrar);
