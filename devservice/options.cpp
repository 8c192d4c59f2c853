/*
 * Turns the command line into Options, reading it strictly as flag and value pairs and stopping at
 * the first problem with an error message. Numbers must be whole decimal text within each flag's
 * range. After the loop, a port and a data directory must have been given, and the ICE address and
 * demo password must not be empty.
 */
#include "devservice/options.h"

#include <charconv>
#include <string_view>

namespace devservice {

namespace {
bool readNumber(std::string_view text, long long min, long long max, long long& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be the number, so "80x", " 80" and "+80" fail, as does a value that
    // overflows long long; both bounds are inclusive.
    return ec == std::errc() && end == text.data() + text.size() && out >= min && out <= max;
}
}  // namespace

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
    Options options;
    bool havePort = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        // Every argument is taken as a flag that needs a value, so a lone trailing argument fails
        // here even if it is no known flag.
        if (i + 1 >= argc) {
            error = "missing value after " + std::string(flag);
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        long long number = 0;
        if (flag == "--port") {
            if (!readNumber(value, 0, 65535, number)) {
                error = "--port takes a number from 0 to 65535";
                return std::nullopt;
            }
            options.port = static_cast<int>(number);
            // Tracked separately because 0 is an accepted port, so the port value cannot mark
            // absence.
            havePort = true;
        } else if (flag == "--data") {
            options.config.dataDir = std::string(value);
        } else if (flag == "--demo-password") {
            options.config.demoPassword = std::string(value);
        } else if (flag == "--ice-address") {
            options.config.iceAddress = std::string(value);
        } else if (flag == "--max-listeners") {
            if (!readNumber(value, 1, 500, number)) {
                error = "--max-listeners takes a number from 1 to 500";
                return std::nullopt;
            }
            options.config.maxListeners = static_cast<std::size_t>(number);
        } else if (flag == "--max-upload-mb") {
            if (!readNumber(value, 1, 4096, number)) {
                error = "--max-upload-mb takes a number from 1 to 4096";
                return std::nullopt;
            }
            // Megabytes to bytes; e.g. 5 gives 5242880.
            options.config.maxUploadBytes = static_cast<std::size_t>(number) * 1024u * 1024u;
        } else {
            error = "unknown option " + std::string(flag);
            return std::nullopt;
        }
    }
    // A repeated flag overwrites its earlier value; only the final values are checked here.
    if (!havePort || options.config.dataDir.empty()) {
        error = "--port and --data are required";
        return std::nullopt;
    }
    if (options.config.iceAddress.empty()) {
        error = "--ice-address must not be empty";
        return std::nullopt;
    }
    if (options.config.demoPassword.empty()) {
        error = "--demo-password must not be empty";
        return std::nullopt;
    }
    return options;
}

}  // namespace devservice
