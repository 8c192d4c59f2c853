/*
 * Turns JSON maps from the service into the listen page's value types, one fromJson per type, each
 * filling a default-built object field by field through the jsonread helpers. songSlidesFromBody
 * stands apart from them: it cuts raw lyrics into trimmed slides.
 */
#include "app/models/listen_page.h"

#include "app/models/json_read.h"

#include <QRegularExpression>

using namespace jsonread;

ScriptureCue ScriptureCue::fromJson(const Json& map) {
    ScriptureCue cue;
    // Qualified because inside ScriptureCue the bare name text would find the member text() first;
    // the same holds in SongCue, while types without such a member call it unqualified.
    cue.ref_ = jsonread::text(map, "ref", QString());
    cue.text_ = jsonread::text(map, "text", QString());
    cue.updatedAt_ = optText(map, "updated_at");
    return cue;
}

ScriptureSuggestion ScriptureSuggestion::fromJson(const Json& map) {
    ScriptureSuggestion suggestion;
    suggestion.ref_ = text(map, "ref", QString());
    suggestion.preview_ = text(map, "preview", QString());
    return suggestion;
}

SongCue SongCue::fromJson(const Json& map) {
    SongCue cue;
    cue.id_ = optInt(map, "id");
    cue.title_ = jsonread::text(map, "title", QString());
    cue.text_ = jsonread::text(map, "text", QString());
    // slide_count is given 1 and slide_index 0, the same values as the members' initializers.
    cue.slideIndex_ = integer(map, "slide_index", 0);
    cue.slideCount_ = integer(map, "slide_count", 1);
    cue.updatedAt_ = optText(map, "updated_at");
    return cue;
}

// Leaves updatedAt_ empty, so such a cue compares unequal to a parsed one that carried updated_at.
SongCue::SongCue(qint64 id, QString title, QString text, qint64 slideIndex, qint64 slideCount)
    : id_(id),
      title_(std::move(title)),
      text_(std::move(text)),
      slideIndex_(slideIndex),
      slideCount_(slideCount) {}

QList<QString> songSlidesFromBody(const QString& body) {
    // Static, so the pattern is compiled once, and the Unicode option lets \s match any Unicode
    // space. Example: "A\n  \nB\n\n\n" splits into "A", "B" and an empty piece, which is then
    // dropped.
    static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QList<QString> slides;
    for (const QString& piece : body.split(blankLine)) {
        QString slide = piece.trimmed();
        if (!slide.isEmpty()) slides.append(std::move(slide));
    }
    return slides;
}

DisplaySongItem DisplaySongItem::fromJson(const Json& map) {
    requireObject(map, "song");
    DisplaySongItem song;
    // The song list is read leniently: slides that are not a list read as none.
    const auto slides = map.find("slides");
    if (slides != map.end() && slides->is_array()) {
        for (const Json& slide : *slides) {
            QString slideText = textForm(slide);
            if (!slideText.trimmed().isEmpty()) song.slides_.append(std::move(slideText));
        }
    }
    // Slides are read first because their count is the value passed for a missing slide_count.
    song.id_ = integer(map, "id", 0);
    song.title_ = text(map, "title", QString());
    song.slideCount_ = integer(map, "slide_count", song.slides_.size());
    return song;
}

NdiCue NdiCue::fromJson(const Json& map) {
    NdiCue cue;
    cue.source_ = optText(map, "source");
    cue.imageUrl_ = optText(map, "image_url");
    cue.updatedAt_ = optText(map, "updated_at");
    return cue;
}
