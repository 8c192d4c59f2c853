#pragma once

#include "devservice/store/database.h"

namespace devservice {

// Creates every table that is missing; safe on an existing database.
void createSchema(Database& db);

}  // namespace devservice
