#pragma once

// The console's gallery against the real stand-in service: a whole console
// state with a fake mixer engine, its stream chosen by hand, the picker and
// the dialogs scripted.

#include "app/console/console_state.h"
#include "app/services/auth_state.h"
#include "engine/messenger.h"
#include "tests/app/console/console_fakes.h"
#include "tests/devservice/service_fixture.h"
#include "tests/support/async.h"
#include "tests/support/fake_facilities.h"

#include <QFile>
#include <QTemporaryDir>

namespace gallerytest {

// A fresh creator on the in-process stand-in service, with its first stream
// chosen and no event held.
class GalleryStandIn : public devservice::testing::ServiceTest {
protected:
    void SetUp() override {
        creator = newCreator();
        // The API client carries the creator's token, so every request the console makes is signed
        // in as this creator.
        auth.api().token = QString::fromStdString(creator.token);
        // Every session this fixture begins uses the first of the creator's streams.
        stream = QString::fromStdString(creator.streams.front());
        // The factory lambda captures the shared fake engine by value, attaches the console's
        // emitter to it and returns that same instance, so tests can inspect the engine the
        // console drives.
        state = std::make_unique<ConsoleState>(ConsoleDependencies{
            auth, messenger, preferences, folders, picker, nullptr,
            [engine = engine](MixerEmitter emitter) {
                engine->attach(std::move(emitter));
                return engine;
            }});
        // Begins the session on the chosen stream with no event; tests that need one call hold()
        // or holdPausedEvent() again.
        hold(std::nullopt);
        // The removal dialog records "title|text" for each question and answers with whatever
        // confirm holds at that moment, so a test can change confirm between removals.
        gallery().setDialogs({.confirmRemoval = [this](QString title, QString text) -> QCoro::Task<bool> {
                                  questions.append(title + QLatin1Char('|') + text);
                                  co_return confirm;
                              },
                              .showLightbox = [this](GalleryItem item) -> QCoro::Task<> {
                                  // Each item the lightbox is asked to show is recorded, and the
                                  // dialog returns at once.
                                  opened.append(item);
                                  co_return;
                              }});
        QObject::connect(&gallery(), &ConsoleGallery::changed, [this] {
            // busy keeps the last seen flag, and only real changes are appended: changed signals
            // carrying false, true, true, false append just [true, false].
            if (gallery().fields().busy != busy) busyChanges.append(busy = gallery().fields().busy);
        });
    }
    // Drops the console state explicitly at the end of each test, before any other member is
    // destroyed.
    void TearDown() override { state.reset(); }

    // The console holds this open event of the stream (none: no event).
    void hold(std::optional<qint64> eventId) {
        // The summary is built locally as an offline stream titled Sunday; only its uuid ties it
        // to the service.
        const StreamSummary summary = StreamSummary::fromJson(
            Json{{"uuid", stream.toStdString()}, {"title", "Sunday"}, {"status", "offline"}});
        std::optional<EventSummary> event;
        // When an event is given, it is marked paused, matching what holdPausedEvent leaves on the
        // service.
        if (eventId) event = EventSummary::fromJson(Json{{"id", *eventId}, {"status", "paused"}});
        state->session().begin(std::nullopt, summary, event, false);
    }
    // Goes live on the service and pauses again: an open event, no publishing.
    void holdPausedEvent() {
        // goLive opens an event on the service and pauseStream stops publishing; the event id from
        // the go-live answer is what the console is told to hold.
        const PublishInfo live = testsupport::await(auth.api().goLive(stream));
        testsupport::await(auth.api().pauseStream(stream));
        hold(live.event()->id());
    }
    // Appends a name and path to the fake picker's answers, for a later pick to return.
    void pick(const QString& name, const QString& path) { picker->answers.push_back(engine::PickedFile{name, path}); }

    // Writes the bytes into the temporary folder under name and returns the full path; a failed
    // open fails the test but the path is still returned.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    static QByteArray jpeg(int size = 4096) {
        // The size is passed straight to the service fixture's sample JPEG; the default is 4096.
        return QByteArray::fromStdString(devservice::testing::sampleJpeg(size));
    }
    long itemsOnTheService() const {
        // Counts images by asking the service directly with the creator's token, not through the
        // console, so it checks what the service really holds.
        return long(get("/api/v1/streams/" + stream.toStdString() + "/gallery", creator.token).body["images"].size());
    }

    ConsoleGallery& gallery() { return state->gallery(); }
    const QList<GalleryItem>& items() { return state->gallery().items(); }
    const QString& status() const { return state->statusLine().status(); }
    const std::optional<QString>& error() const { return state->statusLine().error(); }

    devservice::testing::Creator creator;
    QString stream;
    std::shared_ptr<testsupport::FakePreferences> preferences = std::make_shared<testsupport::FakePreferences>();
    AuthState auth{preferences, std::make_shared<testsupport::FakeSecureStorage>(),
                   QString::fromStdString(origin() + "/api/v1")};
    engine::Messenger messenger;
    std::shared_ptr<consoletest::FakeFolders> folders = std::make_shared<consoletest::FakeFolders>();
    std::shared_ptr<consoletest::FakeFilePicker> picker = std::make_shared<consoletest::FakeFilePicker>();
    std::shared_ptr<consoletest::FakeMixerEngine> engine = std::make_shared<consoletest::FakeMixerEngine>();
    std::unique_ptr<ConsoleState> state;
    QTemporaryDir dir;
    // Starts false, so a gallery first seen busy records true.
    bool busy = false;
    QList<bool> busyChanges;
    // What the scripted removal dialog answers; it stays true until a test changes it.
    bool confirm = true;
    QStringList questions;
    QList<GalleryItem> opened;
};

}  // namespace gallerytest
