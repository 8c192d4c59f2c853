/*
 * Reads /proc/self to count this process's threads and open descriptors, and to list the local
 * addresses of its sockets. socketAddresses first gathers the inodes behind socket descriptors,
 * then scans the kernel's TCP and UDP tables, keeping only rows with one of those inodes and, for
 * TCP, only listening rows. settled polls now() until both counts fall to a baseline or a deadline
 * passes.
 */
#include "tests/devservice/process_resources.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

namespace devservice::testing {

namespace {
int entries(const char* dir) {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
    return count;
}

std::set<std::string> socketInodes() {
    std::set<std::string> inodes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // A descriptor that closes during the walk gives an error and an empty target, which the
        // prefix test then skips.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // socket:[12345] yields 12345: skip the eight-character prefix and drop the closing
        // bracket.
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// The kernel writes addresses as hex words in host order.
std::string readableAddress(const std::string& hex, bool v6) {
    const auto colon = hex.find(':');
    // The hex after the colon is the port, so 1F90 gives 8080.
    const int port = std::stoi(hex.substr(colon + 1), nullptr, 16);
    unsigned char raw[16] = {};
    const size_t words = v6 ? 4 : 1;
    for (size_t w = 0; w < words; ++w) {
        // Each 8-hex-digit word is parsed as a number and copied back in host order, restoring the
        // bytes in the order the kernel held them.
        const auto word = static_cast<std::uint32_t>(std::stoul(hex.substr(w * 8, 8), nullptr, 16));
        std::memcpy(raw + w * 4, &word, 4);
    }
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(v6 ? AF_INET6 : AF_INET, raw, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}
}  // namespace

ProcessResources ProcessResources::now() {
    // Each thread appears as one entry under task.
    return {entries("/proc/self/task"), entries("/proc/self/fd")};
}

ProcessResources ProcessResources::settled(const ProcessResources& baseline) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    ProcessResources current = now();
    // Polls every 100 ms for up to 8 s; the result may still be above the baseline, so callers
    // must compare it themselves.
    while ((current.threads > baseline.threads || current.descriptors > baseline.descriptors) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        current = now();
    }
    return current;
}

std::vector<std::string> ProcessResources::socketAddresses() {
    const auto inodes = socketInodes();
    std::vector<std::string> addresses;
    for (const auto& [table, v6, listenOnly] :
         {std::tuple{"/proc/net/tcp", false, true}, std::tuple{"/proc/net/tcp6", true, true},
          std::tuple{"/proc/net/udp", false, false}, std::tuple{"/proc/net/udp6", true, false}}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // Columns are read in table order; only the local address, state and inode are used.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            // State 0A marks the listening TCP rows; every UDP row with a matching inode is kept.
            if (!inodes.count(inode) || (listenOnly && state != "0A")) continue;
            addresses.push_back(readableAddress(local, v6));
        }
    }
    return addresses;
}

}  // namespace devservice::testing
