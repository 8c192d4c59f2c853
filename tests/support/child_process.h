#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

// A helper process (display server, stand-in service) ends with the test that
// started it, even when the test crashes: left running, it would hold the test
// runner's output pipe open until the runner's time limit.
inline void endWithThisProcess(QProcess& process) {
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace testsupport
