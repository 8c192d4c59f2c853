#include "tests/e2e/e2e_run.h"
#include "tests/support/own_network.h"

// Every scenario runs in a network namespace of this process's own: the
// studio, the stand-in service and any browser see only its loopback and
// its LAN interface, and the tests may cut them.
int main(int argc, char** argv) {
    return e2e::runAll(argc, argv, [](std::string* why) { return testsupport::ownnetwork::enter(why); });
}
