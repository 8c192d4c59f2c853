/*
 * Declares two read-only media records that can only be built by their static fromJson, since the
 * default constructors are private. The getters return the parsed fields unchanged, and the
 * defaulted operator== compares every field, so two records are equal only when all of them match.
 */
#pragma once

#include "app/models/json_fwd.h"

#include <QString>

#include <optional>

// An audio file in the stream's library.
class LibraryAsset {
public:
    static LibraryAsset fromJson(const Json& map);

    qint64 id() const { return id_; }
    const QString& title() const { return title_; }
    // Where the audio can be fetched.
    const QString& url() const { return url_; }
    const std::optional<QString>& originalFilename() const { return originalFilename_; }
    const std::optional<QString>& mimeType() const { return mimeType_; }
    // Optional, like the durations, so an unknown size is not read as zero bytes.
    std::optional<qint64> sizeBytes() const { return sizeBytes_; }
    std::optional<qint64> durationSeconds() const { return durationSeconds_; }

    bool operator==(const LibraryAsset&) const = default;

private:
    LibraryAsset() = default;

    qint64 id_ = 0;
    QString title_;
    QString url_;
    std::optional<QString> originalFilename_;
    std::optional<QString> mimeType_;
    std::optional<qint64> sizeBytes_;
    std::optional<qint64> durationSeconds_;
};

// A photo or reel in the event gallery.
class GalleryItem {
public:
    static GalleryItem fromJson(const Json& map);

    qint64 id() const { return id_; }
    const QString& url() const { return url_; }
    const QString& type() const { return type_; }
    const std::optional<QString>& caption() const { return caption_; }
    // The still shown for a reel.
    const std::optional<QString>& posterUrl() const { return posterUrl_; }
    std::optional<qint64> durationSeconds() const { return durationSeconds_; }

    bool isVideo() const;

    bool operator==(const GalleryItem&) const = default;

private:
    GalleryItem() = default;

    qint64 id_ = 0;
    QString url_;
    // Free text: isVideo() tests it for "video", and nothing here limits it to known kinds.
    QString type_;
    std::optional<QString> caption_;
    std::optional<QString> posterUrl_;
    std::optional<qint64> durationSeconds_;
};
