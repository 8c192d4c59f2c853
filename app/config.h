#pragma once

#include <QString>

// The app's four settings. Each has a built-in value that an environment
// variable of the same meaning replaces (the run script points the studio at
// the local stand-in service this way).
namespace config {

// VELTRANE_API_BASE_URL: the service's origin followed by "/api/v1".
QString apiBaseUrl();
// VELTRANE_PUBLIC_SITE_URL: where public channel pages live.
QString publicSiteUrl();
// VELTRANE_STUN_HOST: the one STUN server (port 19302).
QString stunHost();
// VELTRANE_NDI_TOOLS_URL: the NDI tools download page.
QString ndiToolsUrl();

}  // namespace config
