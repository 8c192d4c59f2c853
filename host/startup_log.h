#pragma once

#include <QString>

// The per-user start-up log. Empty when the per-user folder is unknown.
QString startupLogPath();
// Appends one "YYYY-MM-DD hh:mm:ss  message" line; silently does nothing when
// the log cannot be written.
void logLine(const QString& message);
