/*
 * Puts an image from a named source on a stream's listen page and takes it off again. ndiCue posts
 * the source text and the JPEG bytes as one multipart form to the stream's /ndi path, and ndiClear
 * sends a delete to that same path.
 */
#include "app/services/api_client.h"
#include "app/services/operation_support.h"

#include <QHttpMultiPart>

using namespace apiops;

QCoro::Task<NdiCue> ApiClient::ndiCue(QString uuid, QByteArray jpeg, QString source) {
    const QString failure = QStringLiteral("Could not show NDI");
    auto form = formData();
    addTextField(*form, QStringLiteral("source"), source);
    addBytesPart(*form, QStringLiteral("image"), jpeg, QStringLiteral("ndi.jpg"), "image/jpeg");
    // release() leaves form owning nothing, so once postMultipart has the form this coroutine no
    // longer frees it.
    const Json answer = co_await postMultipart(streamPath(uuid, QStringLiteral("/ndi")), form.release(), failure);
    co_return required<NdiCue>(obj(answer, "ndi"), failure);
}

QCoro::Task<> ApiClient::ndiClear(QString uuid) {
    co_await deleteJson(streamPath(uuid, QStringLiteral("/ndi")), QStringLiteral("Could not clear NDI"));
}
