#include "host/plugin_registration.h"

#include "engine/engine.h"

void registerPlugins(engine::Engine& engine) {
    (void)engine;  // no plug-in library exists yet
}
