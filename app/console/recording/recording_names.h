#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// Where recordings go and what they are called:
//   {music}/Veltrane Studio/{stream name}/{yyyy-mm-dd hh-mm} {event title}.{ext}
// Names come from the service and the operator; each becomes one harmless
// name on every common file system (no separators, no characters Windows or
// macOS refuse, no reserved device names, no leading dot, not too long).
namespace recordingnames {

// The folder under the music folder that holds every stream's recordings.
inline const QString kStudioFolder = QStringLiteral("Veltrane Studio");

// `text` as one file or folder name; `fallback` when nothing of it is left.
QString safeName(const QString& text, const QString& fallback);

QString streamFolder(const QString& musicFolder, const QString& streamName);

// "2025-01-05 10-30 Sunday Service", to which the extension is added.
QString baseName(const QDateTime& start, const QString& eventTitle);

// `base`, or "base (2)", "base (3)"… whichever names no file yet.
QString unusedBaseName(const QString& base, const std::function<bool(const QString&)>& taken);

}  // namespace recordingnames
