/*
 * Starts the service executable on port 0 with a temporary data folder, reads the bound port from
 * its first line of output, and terminates it on destruction. If starting or reading fails, port_
 * stays 0 and running() reports false.
 */
#include "tests/support/devservice_process.h"

#include "tests/support/child_process.h"

#include <QRegularExpression>

namespace testsupport {

DevServiceProcess::DevServiceProcess() {
    process_.setProgram(QStringLiteral(DEVSERVICE_BINARY));
    process_.setArguments({"--port", "0", "--data", data_.path(), "--demo-password", kDemoPassword});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithThisProcess(process_);
    process_.start();
    if (!process_.waitForStarted(10000)) return;
    // The first line names the port.
    if (!process_.waitForReadyRead(20000)) return;
    // Output may arrive in pieces, so reading continues until a whole line is there or 5 s pass
    // with nothing more.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QString first = QString::fromUtf8(process_.readLine());
    auto match = QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:(\\d+)")).match(first);
    if (match.hasMatch()) port_ = match.captured(1).toInt();
}

DevServiceProcess::~DevServiceProcess() {
    process_.terminate();
    // terminate sends SIGTERM; kill follows only if the process has not exited within 5 s.
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(5000);
}

QString DevServiceProcess::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

QString DevServiceProcess::baseUrl() const { return origin() + QStringLiteral("/api/v1"); }

}  // namespace testsupport
