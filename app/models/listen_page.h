#pragma once

// What the stream's listen page shows: scripture, song slides, NDI stills.

#include "app/models/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

class ScriptureCue {
public:
    static ScriptureCue fromJson(const Json& map);

    // The reference, such as a book, chapter and verse.
    const QString& ref() const { return ref_; }
    const QString& text() const { return text_; }
    const std::optional<QString>& updatedAt() const { return updatedAt_; }

    bool operator==(const ScriptureCue&) const = default;

private:
    ScriptureCue() = default;

    QString ref_;
    QString text_;
    std::optional<QString> updatedAt_;
};

// One answer of the scripture search.
class ScriptureSuggestion {
public:
    static ScriptureSuggestion fromJson(const Json& map);

    const QString& ref() const { return ref_; }
    const QString& preview() const { return preview_; }

    bool operator==(const ScriptureSuggestion&) const = default;

private:
    ScriptureSuggestion() = default;

    QString ref_;
    QString preview_;
};

// The song slide on the listen page.
class SongCue {
public:
    static SongCue fromJson(const Json& map);
    // A slide the studio works out itself while the service has not answered yet.
    SongCue(qint64 id, QString title, QString text, qint64 slideIndex, qint64 slideCount);

    // The song's id.
    std::optional<qint64> id() const { return id_; }
    const QString& title() const { return title_; }
    // The slide's lines.
    const QString& text() const { return text_; }
    // 0-based.
    qint64 slideIndex() const { return slideIndex_; }
    qint64 slideCount() const { return slideCount_; }
    const std::optional<QString>& updatedAt() const { return updatedAt_; }

    bool operator==(const SongCue&) const = default;

private:
    SongCue() = default;

    std::optional<qint64> id_;
    QString title_;
    QString text_;
    qint64 slideIndex_ = 0;
    qint64 slideCount_ = 1;
    std::optional<QString> updatedAt_;
};

// A song in the stream's song list.
class DisplaySongItem {
public:
    static DisplaySongItem fromJson(const Json& map);

    // Only slides with visible text, kept untrimmed.
    const QList<QString>& slides() const { return slides_; }
    qint64 id() const { return id_; }
    const QString& title() const { return title_; }
    qint64 slideCount() const { return slideCount_; }

    bool operator==(const DisplaySongItem&) const = default;

private:
    DisplaySongItem() = default;

    QList<QString> slides_;
    qint64 id_ = 0;
    QString title_;
    qint64 slideCount_ = 0;
};

// A song's lyrics cut into slides at blank lines: each piece trimmed, empty
// pieces dropped.
QList<QString> songSlidesFromBody(const QString& body);

// The NDI still on the listen page.
class NdiCue {
public:
    static NdiCue fromJson(const Json& map);

    const std::optional<QString>& source() const { return source_; }
    const std::optional<QString>& imageUrl() const { return imageUrl_; }
    const std::optional<QString>& updatedAt() const { return updatedAt_; }

    bool operator==(const NdiCue&) const = default;

private:
    NdiCue() = default;

    std::optional<QString> source_;
    std::optional<QString> imageUrl_;
    std::optional<QString> updatedAt_;
};
