#pragma once

// Pieces the service operations share: paths, reading answers, and
// multipart form parts.

#include "app/models/json_read.h"
#include "app/services/api_exception.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QHttpMultiPart;
class UploadControl;

namespace apiops {

// "/streams/{uuid}" followed by `rest`. The uuid is percent-encoded so that
// no value can reach another endpoint.
QString streamPath(const QString& uuid, const QString& rest = QString());

// The object under `key`; absent, null or any other value reads as absent.
std::optional<Json> obj(const Json& answer, const char* key);
// The object under `key`, or under `alternative` when `key` is absent or null.
std::optional<Json> objOr(const Json& answer, const char* key, const char* alternative);
// "live_board", kept only when it is a text.
std::optional<QString> liveBoard(const Json& answer);

// Reads the record, or raises the operation's shape failure when the answer
// lacked it.
template <class Record>
Record required(const std::optional<Json>& map, const QString& shapeFailure) {
    if (!map) throw ApiException(shapeFailure);
    return Record::fromJson(*map);
}

std::unique_ptr<QHttpMultiPart> formData();
void addTextField(QHttpMultiPart& form, const QString& name, const QString& value);
// Streams the file at `path`; raises AppException when it cannot be opened.
// With a control: marks it when the file's last byte has been read by the
// network, and hands out nothing more once it is cancelled.
void addFilePart(QHttpMultiPart& form, const QString& name, const QString& path,
                 const QString& fileName, const QByteArray& contentType = "application/octet-stream",
                 UploadControl* control = nullptr);
void addBytesPart(QHttpMultiPart& form, const QString& name, const QByteArray& bytes,
                  const QString& fileName, const QByteArray& contentType);

// The last piece of `path` cut at every slash and backslash.
QString lastPathPiece(const QString& path);

}  // namespace apiops
