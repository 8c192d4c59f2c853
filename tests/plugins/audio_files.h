#pragma once

#include <QString>

namespace testsupport {

// Writes a sine tone of `tenthsOfSecond` tenths of a second to `path`, encoded
// by its extension: wav, ogg (Vorbis) or mp3. False when encoding failed.
bool writeToneFile(const QString& path, int tenthsOfSecond, int sampleRate = 44100);

// Writes a WebM (VP8) reel of colour bars, `frames` pictures at 10 a second.
bool writeReelFile(const QString& path, int frames, int width = 160, int height = 120);

}  // namespace testsupport
