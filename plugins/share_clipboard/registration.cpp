/*
 * Registers a clipboard share as the share facility, one instance for every caller.
 */
#include "plugins/share_clipboard/plugin.h"
#include "plugins/share_clipboard/clipboard_share.h"

extern "C" __attribute__((visibility("default"))) void shareRegisterWithRegistrar(engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::Share>(std::make_shared<ClipboardShare>());
}
