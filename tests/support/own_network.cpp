/*
 * Moves the calling process into a network namespace of its own, with loopback up and a veth pair
 * whose lan0 end carries kLanAddress/24. Tests can then switch loopback and the LAN interface off
 * and on without touching the host. enter must run first, after which setLoopback and setLan only
 * flip IFF_UP on those interfaces. Each failure returns false, and enter writes the reason to why.
 */
#include "tests/support/own_network.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport::ownnetwork {

namespace {

bool writeFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    // A short write counts as failure.
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// Without the right to make a network namespace, a user namespace of our own
// gives it, with this user mapped to root inside.
bool unshareNetwork(std::string* why) {
    if (::unshare(CLONE_NEWNET) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    // uid and gid are read before this unshare because the maps below must name the IDs as seen
    // from outside the new namespace.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        *why = std::string("unshare: ") + std::strerror(errno);
        return false;
    }
    // setgroups must be denied before an unprivileged process may write gid_map; each map makes id
    // 0 inside this user, one id long.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        *why = "could not map this user into its namespace";
        return false;
    }
    return true;
}

bool setFlags(const char* interface, bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    // IFNAMSIZ - 1 leaves the zeroed last byte in place as the terminator.
    std::strncpy(request.ifr_name, interface, IFNAMSIZ - 1);
    // The flags are read first so that only IFF_UP changes.
    bool done = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags = up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP);
        done = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

bool enter(std::string* why) {
    if (!unshareNetwork(why)) return false;
    if (!setFlags("lo", true)) {
        *why = "could not bring loopback up";
        return false;
    }
    // iproute2 makes the veth pair: one end is the studio machine's card.
    const std::string lan = std::string("ip link add lan0 type veth peer name lan1 && ip addr add ") + kLanAddress +
                            "/24 dev lan0 && ip link set lan1 up && ip link set lan0 up";
    // The shell's && stops at the first failing ip step, and any nonzero status counts as failure.
    if (std::system(lan.c_str()) != 0) {
        *why = "could not make the LAN interface (iproute2)";
        return false;
    }
    return true;
}

bool setLoopback(bool up) { return setFlags("lo", up); }

bool setLan(bool up) { return setFlags("lan0", up); }

}  // namespace testsupport::ownnetwork
