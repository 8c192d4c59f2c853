#include "host/startup_log.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>

QString startupLogPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const QString folder = base + QStringLiteral("/VeltraneStudio");
    QDir().mkpath(folder);  // a failure shows up as a line that cannot be written
    return folder + QStringLiteral("/startup.log");
}

void logLine(const QString& message) {
    const QString path = startupLogPath();
    if (path.isEmpty()) return;
    // Opened and closed per line, so a crash never loses earlier lines.
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "a");
    if (!f) return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    std::fprintf(f, "%04u-%02u-%02u %02u:%02u:%02u  %s\n", unsigned(d.year()), unsigned(d.month()),
                 unsigned(d.day()), unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                 message.toUtf8().constData());
    std::fclose(f);
}
