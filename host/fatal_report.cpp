/*
 * Reports fatal errors: the message goes to the startup log, then to stderr and a modal box that
 * names the log when its path is known.
 */
#include "host/fatal_report.h"

#include "host/startup_log.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

QString fatalText(const QString& message, const QString& logPath) {
    // E.g. ("Failed", "s.log") gives "Failed\n\nLog: s.log"; with an empty path only "Failed".
    return logPath.isEmpty() ? message : message + QStringLiteral("\n\nLog: ") + logPath;
}

void showErrorBox(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    // Unattended runs (scripts, tests) have nobody to press OK.
    if (qEnvironmentVariableIsSet("VELTRANE_STUDIO_UNATTENDED")) return;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Veltrane Studio"), text, QMessageBox::Ok);
    box.exec();
}

void fatalReport(const QString& message) {
    logLine(message);
    showErrorBox(fatalText(message, startupLogPath()));
}
