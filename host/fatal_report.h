#pragma once

#include <QString>

// Logs the message, then shows it in an error box naming the log, and
// returns when the operator dismisses the box.
void fatalReport(const QString& message);

// The box alone, for the crash handler's fresh process.
void showErrorBox(const QString& text);

// The box text: the message, then the log's path when it is known.
QString fatalText(const QString& message, const QString& logPath);
