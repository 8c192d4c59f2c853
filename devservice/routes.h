#pragma once

#include "devservice/api.h"

namespace devservice {

// Each concern adds its own routes.
void addAuthRoutes(Api& api);
void addStudioRoutes(Api& api);

}  // namespace devservice
