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

// Plain HTTP for WHIP: requests go to the addresses the service gave,
// without the service client's headers or limits.
struct PlainReply {
    int status = 0;
    QByteArray body;
    QByteArray location;
};

// Raises AppException with the HTTP stack's words when no answer arrives.
QCoro::Task<PlainReply> plainRequest(QNetworkAccessManager& http, QByteArray method, QUrl url,
                                     QList<QPair<QByteArray, QByteArray>> headers = {}, QByteArray body = {},
                                     std::optional<std::chrono::milliseconds> limit = std::nullopt);

