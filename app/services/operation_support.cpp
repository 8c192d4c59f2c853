/*
 * Builds the pieces that the service operations share: stream paths with an escaped uuid, readers
 * that pull an object or a text out of a JSON answer, and multipart form parts. Text, bytes and
 * file parts all get their Content-Disposition from disposition, which quotes each name through
 * quotedParameter. A file part streams from a WatchedFile that the form comes to own, and the file
 * reports to an optional UploadControl while the network reads it.
 */
#include "app/services/operation_support.h"

#include "app/services/api_client.h"
#include "app/services/upload_control.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QPointer>
#include <QUrl>

namespace apiops {
namespace {

// A name inside a quoted header parameter: line breaks and quotes would end
// it early, so they are percent-encoded as browsers do.
QByteArray quotedParameter(const QString& value) {
    QByteArray bytes = value.toUtf8();
    // For example the name a"b becomes "a%22b", and a line break in a file name becomes %0A, so
    // the header stays on one line.
    bytes.replace("\r\n", "%0D%0A").replace('\r', "%0D").replace('\n', "%0A").replace('"', "%22");
    return '"' + bytes + '"';
}

QByteArray disposition(const QString& name, const std::optional<QString>& fileName = std::nullopt) {
    QByteArray header = "form-data; name=" + quotedParameter(name);
    if (fileName) header += "; filename=" + quotedParameter(*fileName);
    return header;
}

}  // namespace

QString streamPath(const QString& uuid, const QString& rest) {
    // For example uuid a/b with rest /clips gives /streams/a%2Fb/clips.
    return QStringLiteral("/streams/") + QString::fromLatin1(QUrl::toPercentEncoding(uuid)) + rest;
}

std::optional<Json> obj(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    if (it == answer.end()) return std::nullopt;
    return ApiClient::asJsonMap(*it);
}

std::optional<Json> objOr(const Json& answer, const char* key, const char* alternative) {
    const auto it = answer.find(key);
    // The alternative is read only when key is absent or null; any other value under key is read
    // as it stands, with no fallback.
    if (it == answer.end() || it->is_null()) return obj(answer, alternative);
    return ApiClient::asJsonMap(*it);
}

std::optional<QString> liveBoard(const Json& answer) {
    const auto it = answer.find("live_board");
    if (it == answer.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::unique_ptr<QHttpMultiPart> formData() {
    return std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
}

void addTextField(QHttpMultiPart& form, const QString& name, const QString& value) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition(name));
    part.setBody(value.toUtf8());
    form.append(part);
}

namespace {

// The file of an upload, as the network reads it.
class WatchedFile : public QFile {
public:
    WatchedFile(const QString& path, UploadControl* control) : QFile(path), control_(control) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Returning -1 is a read error, which stops the network from sending the rest of the body.
        if (control_ && control_->cancelled()) return -1;
        const qint64 read = QFile::readData(data, maxSize);
        // pos() is still where this read began: with size 100, pos 60 and 40 bytes read, 60 + 40
        // reaches 100 and the body is marked sent.
        if (control_ && read >= 0 && pos() + read >= size()) control_->markBodySent();
        return read;
    }

private:
    // A QPointer, so a control deleted mid-upload becomes null and the checks above skip it.
    QPointer<UploadControl> control_;
};

}  // namespace

void addFilePart(QHttpMultiPart& form, const QString& name, const QString& path,
                 const QString& fileName, const QByteArray& contentType, UploadControl* control) {
    auto file = std::make_unique<WatchedFile>(path, control);
    // Unbuffered: what the file hands out is what the network has taken.
    if (!file->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw AppException(QStringLiteral("Could not read %1: %2").arg(path, file->errorString()));
    }
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition(name, fileName));
    part.setRawHeader("Content-Type", contentType);
    part.setBodyDevice(file.get());
    // Released only after a successful open, so a failed open deletes the file; from here the
    // form, as its parent, owns it.
    file.release()->setParent(&form);
    form.append(part);
}

void addBytesPart(QHttpMultiPart& form, const QString& name, const QByteArray& bytes,
                  const QString& fileName, const QByteArray& contentType) {
    QHttpPart part;
    part.setRawHeader("Content-Disposition", disposition(name, fileName));
    part.setRawHeader("Content-Type", contentType);
    part.setBody(bytes);
    form.append(part);
}

QString lastPathPiece(const QString& path) {
    // With no separator both searches give -1, so the whole path is kept; dir\sub/clip.mp4 cuts
    // after the slash at index 7 and gives clip.mp4.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

}  // namespace apiops
