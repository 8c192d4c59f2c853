#pragma once

// The console's wording rules that do not depend on its state.

#include <QString>

#include <chrono>
#include <exception>

namespace consoletext {

// "" for one, else "s": "Restored {count} saved track{s}."
QString pluralS(qsizetype count);

// Time on air: "04:07" under an hour, else "1:02:09".
QString clock(std::chrono::milliseconds elapsed);

// Mixer status sentences that the operator must see in the status line.
bool isMixerOperatorAlert(const QString& text);

// A failure's text form without its first leading "Exception: ".
QString withoutExceptionPrefix(QString text);
// The text form of a failure caught as it stands, without "Exception: ".
QString failureSentence(std::exception_ptr failure);

// The microphone permission was refused.
inline const QString kMicDenied = QStringLiteral(
    "Microphone access is denied. Enable it in System Settings → Privacy & Security → Microphone.");

// A microphone failure as the SOURCE menu reports it: the platform frame of
// an "input" failure, "Exception: " and the frame's empty tail taken off.
QString micFailure(QString text);

// The extension a private copy of a picked file gets: what follows the last
// dot (the whole name when there is none), "bin" when that is empty.
QString pickedCopyExtension(const QString& name);

}  // namespace consoletext
