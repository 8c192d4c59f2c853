#pragma once

#include "engine/facilities.h"
#include "engine/messenger.h"

#include <string>

namespace engine {

// What a plug-in library's registration function receives.
class PluginRegistrar {
public:
    PluginRegistrar(std::string pluginName, Messenger& messenger, Facilities& facilities)
        : name_(std::move(pluginName)), messenger_(messenger), facilities_(facilities) {}

    const std::string& pluginName() const { return name_; }
    Messenger& messenger() { return messenger_; }
    Facilities& facilities() { return facilities_; }

private:
    std::string name_;
    Messenger& messenger_;
    Facilities& facilities_;
};

// Every plug-in library exports one function of this type.
using PluginRegisterFunction = void (*)(PluginRegistrar& registrar);

}  // namespace engine
