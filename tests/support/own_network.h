#pragma once

#include <string>

// A network namespace of the test process's own, for tests that cut the
// network: loopback up, and a veth pair whose one end holds a LAN address
// (a machine with a network card) with no route beyond it.
namespace testsupport::ownnetwork {

inline constexpr const char* kLanAddress = "10.77.0.2";

// Moves this process, and every process it starts from now on, into a
// network namespace of its own. Call it while the process has one thread.
// False, with the reason, when the kernel or this user's rights refuse.
bool enter(std::string* why);

// Loopback down drops every packet on it, as a pulled cable does; up brings
// it back.
bool setLoopback(bool up);
// The LAN interface down: a machine with loopback only, as far as ICE can tell.
bool setLan(bool up);

}  // namespace testsupport::ownnetwork
