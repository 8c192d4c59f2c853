/*
 * Turns a recording's tags into Opus comment fields: title, artist, album and date when not empty,
 * then, if asked, a start-time field and a name field for each chapter, capped at 999 chapters so
 * the three-digit key numbering holds.
 */
#include "plugins/recorder_gst/opus_comments.h"

#include <QString>

namespace gstmedia {

namespace {

constexpr std::size_t kMaxChapters = 999;

std::string field(const char* key, const QString& value) { return std::string(key) + '=' + value.toStdString(); }

std::string chapterTime(std::chrono::milliseconds at) {
    const long long ms = std::max<long long>(0, at.count());
    char text[32];
    // Negative times are clamped to zero first; 3723004 ms, for example, gives "01:02:03.004".
    // Hours are not wrapped, so past 99 hours the field just grows longer.
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

OpusComments opusComments(const engine::RecordingTags& tags, bool chapters) {
    OpusComments comments{"Veltrane Studio", {}};
    const std::pair<const char*, const QString*> named[] = {
        {"TITLE", &tags.title}, {"ARTIST", &tags.artist}, {"ALBUM", &tags.album}, {"DATE", &tags.date}};
    for (const auto& [key, value] : named)
        if (!value->isEmpty()) comments.fields.push_back(field(key, *value));
    if (!chapters) return comments;
    for (std::size_t i = 0; i < tags.chapters.size() && i < kMaxChapters; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "CHAPTER%03zu", i + 1);
        comments.fields.push_back(std::string(key) + '=' + chapterTime(tags.chapters[i].start));
        comments.fields.push_back(std::string(key) + "NAME=" + tags.chapters[i].title.toStdString());
    }
    return comments;
}

}  // namespace gstmedia
