#pragma once

namespace engine {
class Engine;
}

// Registers each platform plug-in that exists with the engine, in a fixed
// order: WebRTC stack, audio-file player, share, speech recognizer, URL launcher.
void registerPlugins(engine::Engine& engine);
