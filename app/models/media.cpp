/*
 * Fills LibraryAsset and GalleryItem from JSON maps through the jsonread helpers, passing
 * "Untitled" and "image" as the defaults for title and type; every other field gets an empty
 * default or stays optional.
 */
#include "app/models/media.h"

#include "app/models/json_read.h"

using namespace jsonread;

LibraryAsset LibraryAsset::fromJson(const Json& map) {
    LibraryAsset asset;
    asset.id_ = integer(map, "id", 0);
    asset.title_ = text(map, "title", QStringLiteral("Untitled"));
    asset.url_ = text(map, "url", QString());
    asset.originalFilename_ = optText(map, "original_filename");
    asset.mimeType_ = optText(map, "mime_type");
    asset.sizeBytes_ = optInt(map, "size_bytes");
    asset.durationSeconds_ = optRounded(map, "duration_seconds");
    return asset;
}

GalleryItem GalleryItem::fromJson(const Json& map) {
    GalleryItem item;
    item.id_ = integer(map, "id", 0);
    item.url_ = text(map, "url", QString());
    item.type_ = text(map, "type", QStringLiteral("image"));
    item.caption_ = optText(map, "caption");
    item.posterUrl_ = optText(map, "poster_url");
    item.durationSeconds_ = optRounded(map, "duration_seconds");
    return item;
}

// An exact, case-sensitive match: any other type, the "image" default included, reads as not a
// video.
bool GalleryItem::isVideo() const { return type_ == QStringLiteral("video"); }
