/*
 * Derives the name parts of a cached track file: an audio extension and a file-safe id.
 * audioFileExtension tries the file name first, then the source, then a MIME table, and finally
 * "mp3". For an http(s) source only the URL's path is read; any other source is read as raw text.
 */
#include "app/services/mixer/track_cache_names.h"

#include <QRegularExpression>
#include <QUrl>
#include <array>
#include <optional>
#include <utility>

namespace {

std::optional<QString> fromName(const QString& name) {
    // Keeps only what follows the last '/' or '\', so both kinds of path work: "C:\music\Song.MP3"
    // becomes "Song.MP3".
    QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    last = last.mid(last.lastIndexOf(QLatin1Char('\\')) + 1);
    const auto dot = last.lastIndexOf(QLatin1Char('.'));
    // Rejects a name with no dot, a leading-dot name such as ".mp3", and a trailing dot such as
    // "song.".
    if (dot <= 0 || dot == last.size() - 1) return std::nullopt;
    static const QRegularExpression notAlnum(QStringLiteral("[^a-z0-9]"));
    // Lowercases, then strips anything not a-z or 0-9: "MP3" becomes "mp3", but "mp3?x" becomes
    // "mp3x", which is not in the list.
    const QString extension = last.mid(dot + 1).toLower().remove(notAlnum);
    static const QStringList known = {QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("m4a"),
                                      QStringLiteral("aac"), QStringLiteral("ogg"), QStringLiteral("flac"),
                                      QStringLiteral("webm"), QStringLiteral("mp4"), QStringLiteral("mpeg"),
                                      QStringLiteral("mpga")};
    if (!known.contains(extension)) return std::nullopt;
    return extension;
}

std::optional<QString> fromMimeType(const QString& mimeType) {
    static const std::array<std::pair<const char*, const char*>, 10> table = {{
        {"audio/wav", "wav"}, {"audio/x-wav", "wav"}, {"audio/wave", "wav"},
        {"audio/mp4", "m4a"}, {"audio/x-m4a", "m4a"},
        {"audio/aac", "aac"},
        {"audio/ogg", "ogg"}, {"application/ogg", "ogg"},
        {"audio/flac", "flac"}, {"audio/x-flac", "flac"},
    }};
    for (const auto& [type, extension] : table)
        if (mimeType == QLatin1String(type)) return QString::fromLatin1(extension);
    return std::nullopt;
}

}  // namespace

QString audioFileExtension(const QString& fileName, const QString& mimeType, const QString& source) {
    if (auto extension = fromName(fileName)) return *extension;
    if (!source.isEmpty()) {
        const QUrl url(source, QUrl::StrictMode);
        const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
        if (auto extension = fromName(web ? url.path() : source)) return *extension;
    }
    return fromMimeType(mimeType).value_or(QStringLiteral("mp3"));
}

QString safeTrackCacheId(const QString& id) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString safe = id;
    // Each unsafe character becomes one underscore: "a/b c" becomes "a_b_c".
    safe.replace(unsafe, QStringLiteral("_"));
    return safe.isEmpty() ? QStringLiteral("track") : safe;
}
