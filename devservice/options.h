#pragma once

#include "devservice/store/context.h"

#include <optional>
#include <string>

namespace devservice {

struct Options {
    int port = 0;
    ServiceConfig config;
};

// Reads "--port PORT --data DIR [--demo-password PW] [--max-upload-mb N]
// [--ice-address ADDR] [--max-listeners N]".
// Gives nothing and sets `error` when the command line is wrong.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);

}  // namespace devservice
