#pragma once

#include <QString>
#include <QStringList>

namespace testsupport {

// Speaks the sentences with espeak-ng's `voice` into the WAV file `path`,
// with the pauses a speaker makes between sentences. False when espeak-ng
// failed. Lead with an ordinary sentence: a fresh recognizer hears its first
// utterance poorly until it has learnt the input's level.
bool writeSpokenClip(const QString& path, const QStringList& sentences,
                     const QString& voice = QStringLiteral("en-us"));

// The same with flite's "slt" voice, as 16 kHz mono: the voice the
// recognizer hears best.
bool writeFliteClip(const QString& path, const QStringList& sentences);

// The same clip as raw 16-bit mono PCM at 16 kHz, converted by sox.
bool writeRawSpeech(const QString& wavPath, const QString& rawPath);

}  // namespace testsupport
