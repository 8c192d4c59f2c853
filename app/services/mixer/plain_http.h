#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

// Plain HTTP for the mixer: WHIP and library audio are fetched from the
// addresses given, without the service client's headers or limits.
struct PlainReply {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// Raises AppException with the HTTP stack's words when no answer arrives.
QCoro::Task<PlainReply> plainRequest(QNetworkAccessManager& http, QByteArray method, QUrl url,
                                     QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {},
                                     std::optional<std::chrono::milliseconds> limit = std::nullopt);

// Streams a GET into `path` through a temporary file that only replaces `path`
// once complete. Returns the HTTP status and the number of bytes received; the
// file is written only for a 2xx status with a body.
struct DownloadResult {
    int status = 0;
    qint64 bytes = 0;
};
QCoro::Task<DownloadResult> downloadToFile(QNetworkAccessManager& http, QUrl url, QString path);
