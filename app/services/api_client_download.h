#pragma once

#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <utility>

class QNetworkAccessManager;

// The app's one way of fetching a file: a GET streamed through a temporary
// file that replaces the target only once the whole body has arrived, so a
// cut-off or timed-out transfer never leaves a partial file where a whole
// one is expected.

// Owns a reply and deletes it later, unless its network client deleted it
// first (a client destroyed mid-request takes its replies with it).
class ReplyPtr {
public:
    explicit ReplyPtr(QNetworkReply* reply = nullptr) : reply_(reply) {}
    ReplyPtr(ReplyPtr&& other) noexcept : reply_(other.release()) {}
    ReplyPtr& operator=(ReplyPtr&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    ~ReplyPtr() { reset(); }

    QNetworkReply* get() const { return reply_.data(); }

private:
    QNetworkReply* release() { return std::exchange(reply_, nullptr).data(); }
    void reset(QNetworkReply* next = nullptr) {
        if (reply_) reply_->deleteLater();
        reply_ = next;
    }
    QPointer<QNetworkReply> reply_;
};

// The final answer's head, after redirects: the reply has a status, or it
// finished without one (a transport failure the caller words), or the head
// did not come in time.
struct DownloadHead {
    ReplyPtr reply;
    bool timedOut = false;
};

// Raised when the body does not finish within its limit.
class DownloadTimedOut : public std::exception {
public:
    const char* what() const noexcept override { return "download timed out"; }
};

// Sends the GET and follows redirects itself (at most five, never from https
// to http), dropping the Authorization header once a redirect leaves the
// origin that was asked, so the token never reaches another host.
QCoro::Task<DownloadHead> requestDownload(QNetworkAccessManager& http, QUrl url,
                                          QList<QPair<QByteArray, QByteArray>> headers,
                                          std::chrono::milliseconds limit);

// Copies the body of a 2xx answer into `path` and returns its size in bytes.
// Raises DownloadTimedOut past `limit`, HttpClientError when the transfer
// breaks off or the file cannot be written; `path` is then left as it was.
QCoro::Task<qint64> saveDownload(QNetworkReply* reply, QString path,
                                 std::chrono::milliseconds limit);
