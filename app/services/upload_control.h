#pragma once

#include <QObject>

#include <exception>

// Follows one upload and lets the operator stop it. Progress counts the bytes
// of the request body sent so far. A cancel before the file's last byte has
// been handed to the network stops the body there and drops the connection,
// so the service never sees a whole request; after it, the service may have
// the whole file, so the answer is awaited and the operation undoes what the
// service made of it. Which of the two is known at the moment of the cancel:
// the body is read on this thread, and a progress report may come later.
class UploadControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    bool cancelled() const { return cancelled_; }
    // Set once the file's last byte has been handed to the network.
    bool bodySent() const { return bodySent_; }
    void markBodySent() { bodySent_ = true; }

signals:
    void progress(qint64 sent, qint64 total);
    void cancelRequested();

private:
    bool cancelled_ = false;
    bool bodySent_ = false;
};

// Raised by an operation that stopped because its upload was cancelled.
class UploadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The upload was cancelled."; }
};
