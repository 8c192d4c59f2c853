/*
 * Starts a private Xvfb X server, learns which display number it took, and stops the server when
 * the object goes. start() must succeed before name() holds anything; on failure it returns false
 * and leaves the reason in error_.
 */
#include "tests/e2e/xvfb_display.h"

#include "tests/support/child_process.h"

#include <unistd.h>

namespace e2e {

// Nothing to stop when the server was never started or has already exited.
XvfbDisplay::~XvfbDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    // After the terminate request the server gets five seconds to exit; then it is killed, and the
    // last wait keeps the QProcess from being destroyed while its child still runs.
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(2000);
}

bool XvfbDisplay::start() {
    // Xvfb picks a free display and writes its number to the descriptor we
    // name; standard output is that descriptor here.
    server_.setProgram(QStringLiteral("Xvfb"));
    server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.setStandardErrorFile(QProcess::nullDevice());
    testsupport::endWithThisProcess(server_);
    server_.start();
    if (!server_.waitForStarted(10000)) {
        error_ = server_.errorString();
        return false;
    }
    // The number may arrive in pieces, so reading waits for a whole line. Each wait has its own 10
    // s limit.
    while (!server_.canReadLine()) {
        if (!server_.waitForReadyRead(10000)) {
            error_ = QStringLiteral("no display number within 10 s");
            return false;
        }
    }
    const QString number = QString::fromLatin1(server_.readLine()).trimmed();
    if (number.isEmpty()) {
        error_ = QStringLiteral("empty display number");
        return false;
    }
    // For example "1" becomes ":1", the form an X display name takes.
    name_ = QLatin1Char(':') + number;
    return true;
}

}  // namespace e2e
