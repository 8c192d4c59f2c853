#pragma once

#include <QString>

namespace testsupport {

// Writes a sine tone of `tenthsOfSecond` tenths of a second to `path`, encoded
// by its extension: wav, ogg (Vorbis) or mp3. False when encoding failed.
bool writeToneFile(const QString& path, int tenthsOfSecond, int sampleRate = 44100);

}  // namespace testsupport
