#pragma once

#include <QString>

// The extension a cached track file gets: from the file name, else the
// source's path, else the MIME type, else "mp3".
QString audioFileExtension(const QString& fileName, const QString& mimeType, const QString& source);

// A track id made safe to be part of a file name; never empty.
QString safeTrackCacheId(const QString& id);
