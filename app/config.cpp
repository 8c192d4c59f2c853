/*
 * Each setting is read on every call from its environment variable. The built-in default is used
 * when that variable is unset or empty.
 */
#include "app/config.h"

#include <QtGlobal>

namespace config {
namespace {

QString setting(const char* variable, const char* builtIn) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}

}  // namespace

QString apiBaseUrl() { return setting("VELTRANE_API_BASE_URL", "https://api.veltrane.tv/api/v1"); }
QString publicSiteUrl() { return setting("VELTRANE_PUBLIC_SITE_URL", "https://veltrane.tv"); }
QString stunHost() { return setting("VELTRANE_STUN_HOST", "stun.l.google.com"); }
QString ndiToolsUrl() { return setting("VELTRANE_NDI_TOOLS_URL", "https://ndi.video/tools/"); }

}  // namespace config
