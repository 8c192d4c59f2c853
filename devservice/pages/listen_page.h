#pragma once

#include "devservice/store/records.h"

#include <string>

namespace devservice {

// Everything a listener sees of a stream right now.
Json listenState(const ServiceContext& ctx, const StreamRow& stream);

// The page itself, with the state it starts from; it then follows changes
// by polling the state route.
std::string listenPageHtml(const StreamRow& stream, const Json& state);

std::string htmlEscape(const std::string& text);

}  // namespace devservice
