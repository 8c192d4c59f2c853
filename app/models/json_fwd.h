#pragma once

// The JSON type by name only: headers that merely pass records and answers
// along need not parse the whole library.
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
