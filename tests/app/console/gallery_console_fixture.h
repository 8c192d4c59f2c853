#pragma once

// A console stand-in for the gallery operations: the real ApiClient against
// the real stand-in service, with the picker and the dialogs scripted.

#include "app/console/console_gallery.h"
#include "app/services/api_client.h"
#include "tests/devservice/service_fixture.h"
#include "tests/support/async.h"

#include <QFile>
#include <QTemporaryDir>

namespace gallerytest {

class FakeConsole : public QObject, public GalleryConsole {
public:
    explicit FakeConsole(QString baseUrl) : api_(std::move(baseUrl)) {}

    ApiClient& api() override { return api_; }
    std::optional<QString> streamUuid() const override { return stream; }
    std::optional<qint64> openEventId() const override { return eventId; }
    bool galleryReady() const override { return eventId.has_value() || onAir; }
    void setGallery(QList<GalleryItem> items) override { gallery = std::move(items); }
    void setBusy(bool value) override {
        busy = value;
        busyChanges.append(value);
    }
    void setStatus(QString value) override { status = std::move(value); }
    void setError(std::optional<QString> value) override { error = std::move(value); }
    bool screenShown() const override { return shown; }

    QCoro::Task<std::optional<engine::PickedFile>> pickSandboxFile(engine::PickKind kind,
                                                                 QStringList) override {
        pickedKinds.append(kind);
        co_return picked;
    }
    // The screen's questions and lightbox, answered by the test.
    GalleryDialogs dialogs() {
        return {.confirmRemoval = [this](QString title, QString text) -> QCoro::Task<bool> {
                    questions.append(title + QLatin1Char('|') + text);
                    co_return confirm;
                },
                .showLightbox = [this](GalleryItem item) -> QCoro::Task<> {
                    opened.append(item);
                    co_return;
                }};
    }

    ApiClient api_;
    std::optional<QString> stream;
    std::optional<qint64> eventId;
    bool onAir = false;
    bool shown = true;
    QList<GalleryItem> gallery;
    bool busy = false;
    QList<bool> busyChanges;
    QString status;
    std::optional<QString> error;
    std::optional<engine::PickedFile> picked;
    QList<engine::PickKind> pickedKinds;
    bool confirm = true;
    QStringList questions;
    QList<GalleryItem> opened;
};

// A fresh creator on the in-process stand-in service, with its first stream
// selected.
class GalleryStandIn : public devservice::testing::ServiceTest {
protected:
    void SetUp() override {
        creator = newCreator();
        console.api_.token = QString::fromStdString(creator.token);
        console.stream = QString::fromStdString(creator.streams.front());
        gallery.setDialogs(console.dialogs());
    }

    // Goes live on the service and pauses again: an open event, no publishing.
    qint64 openPausedEvent() {
        const PublishInfo live = testsupport::await(console.api_.goLive(*console.stream));
        testsupport::await(console.api_.pauseStream(*console.stream));
        return live.event()->id();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    static QByteArray jpeg(int size = 4096) {
        return QByteArray::fromStdString(devservice::testing::sampleJpeg(size));
    }

    devservice::testing::Creator creator;
    FakeConsole console{QString::fromStdString(origin() + "/api/v1")};
    ConsoleGallery gallery{console, &console};
    QTemporaryDir dir;
};

}  // namespace gallerytest
