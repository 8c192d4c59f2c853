/*
 * Library operations for a stream: listing its audio assets, and uploading one as a multipart form
 * with an optional title.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

#include <QHttpMultiPart>

using namespace apiops;

QCoro::Task<QList<LibraryAsset>> ApiClient::library(QString uuid) {
    const Json answer = co_await getJson(streamPath(uuid, QStringLiteral("/library")),
                                         QStringLiteral("Could not load library"));
    co_return jsonread::strictList<LibraryAsset>(answer, "assets");
}

QCoro::Task<LibraryAsset> ApiClient::uploadLibraryAsset(QString uuid, QString path, QString title) {
    auto form = formData();
    // An empty title sends no title field at all.
    if (!title.isEmpty()) addTextField(*form, QStringLiteral("title"), title);
    const QString fileName = lastPathPiece(path);
    // A path with no last piece still sends the file name audio.mp3; no control is passed, so this
    // upload reports no progress and cannot be cancelled.
    addFilePart(*form, QStringLiteral("audio"), path,
                fileName.isEmpty() ? QStringLiteral("audio.mp3") : fileName);
    const Json answer = co_await postMultipart(streamPath(uuid, QStringLiteral("/library")),
                                               form.release(), QStringLiteral("Upload failed"));
    co_return required<LibraryAsset>(obj(answer, "asset"), QStringLiteral("Upload failed — empty response."));
}
