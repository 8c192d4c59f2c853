#pragma once

#include <string>
#include <vector>

namespace devservice::testing {

// What this test process holds, read from /proc.
struct ProcessResources {
    int threads = 0;
    int descriptors = 0;

    static ProcessResources now();
    // Waits (a few seconds at most) for threads that end asynchronously to
    // go back to `baseline`, then reads.
    static ProcessResources settled(const ProcessResources& baseline);
    // "address:port" of every listening TCP and every UDP socket this process owns.
    static std::vector<std::string> socketAddresses();
};

}  // namespace devservice::testing
