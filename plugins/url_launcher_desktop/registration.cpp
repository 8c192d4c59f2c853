#include "plugins/url_launcher_desktop/plugin.h"
#include "plugins/url_launcher_desktop/desktop_url_launcher.h"

// Exported by name so the plug-in loader can find it, and registers the desktop launcher with its
// default opener.
extern "C" __attribute__((visibility("default"))) void urlLauncherRegisterWithRegistrar(
    engine::PluginRegistrar& registrar) {
    registrar.facilities().provide<engine::UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
}
