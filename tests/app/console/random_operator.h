#pragma once

// An operator who does everything at once: a seeded run of random actions on
// the console state against the stand-in service, whose answers and the mixer
// engine's come late at random, checking after every step what must always
// hold. The live board comes and goes with the AI & Advance workspace, its
// NDI panel on the host's receiver service over the stand-in runtime. Shared by the test (a few hundred steps) and the bench (100,000). A
// seed replays the same choices; how they interleave with late answers also
// follows the machine's timing.

#include "app/console/church_live_board_state.h"
#include "app/console/console_state.h"
#include "app/services/auth_state.h"
#include "engine/detached.h"
#include "engine/messenger.h"
#include "tests/app/console/console_fakes.h"
#include "tests/support/async.h"
#include "tests/support/delaying_proxy.h"
#include "tests/support/fake_facilities.h"
#include "tests/support/ndi_standin_host.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace randomoperator {

// What the run saw go wrong; empty when every check held.
struct Outcome {
    // The first failure copies the trail in before its own line, so the report reads as actions,
    // then faults.
    std::vector<std::string> broken;
    // Steps completed before the loop ended.
    long steps = 0;
};

class Operator {
public:
    // The stand-in on 127.0.0.1:`servicePort`, signed in to as a creator
    // with two streams.
    Operator(int servicePort, QString email, QString password, unsigned seed)
        : servicePort_(servicePort),
          email_(std::move(email)),
          password_(std::move(password)),
          random_(seed),
          late_(seed ^ 0x5eedu),
          proxy_(quint16(servicePort), [this] { return std::chrono::milliseconds(lateBy(0, 30)); }),
          auth_(preferences_, std::make_shared<testsupport::FakeSecureStorage>(),
                QStringLiteral("http://127.0.0.1:%1/api/v1").arg(proxy_.port())) {
        // Engine delays of 0 to 12 ms and proxy delays of 0 to 30 ms both draw from late_, so
        // neither disturbs the operator's choices from random_.
        engine_->latency = [this] { return std::chrono::milliseconds(lateBy(0, 12)); };
        // A source in motion, slides, one whose receiver cannot be made, one
        // that connects and never sends, and one that pauses a while.
        qputenv("VELTRANE_NDI_STANDIN_SOURCES",
                "STAGE-PC (Motion)|changing|size=320x180|fps=12;LOBBY|slides|size=320x180|hold=300;"
                "PROJECTOR|refuse;OLD-MAC|gone;FLAKY|changing|size=320x180|fps=12|stop=600|resume=1800");
        // The journal lives in the temporary folder; the host is made only after both variables
        // are set.
        qputenv("VELTRANE_NDI_STANDIN_JOURNAL", QFile::encodeName(ndiJournal()));
        ndiHost_ = std::make_unique<testsupport::NdiStandInHost>();
        state_ = std::make_unique<ConsoleState>(ConsoleDependencies{
            auth_, messenger_, preferences_, folders_, picker_, nullptr,
            [engine = engine_](MixerEmitter emitter) {
                engine->attach(std::move(emitter));
                return engine;
            }});
        // Each change of the status line is trailed and judged at once.
        QObject::connect(&state_->statusLine(), &StatusLine::changed, [this] {
            trail(QStringLiteral("   said ") + state_->statusLine().status() + QStringLiteral(" / ") +
                  state_->statusLine().error().value_or(QString()));
            checkWhatIsSaid();
        });
        // followWorkspace runs on every change of the state or the session, with the state as
        // context, so the board follows the workspace and stream as the screen would.
        QObject::connect(state_.get(), &ConsoleState::changed, state_.get(), [this] { followWorkspace(); });
        QObject::connect(&state_->session(), &BroadcastSession::changed, state_.get(), [this] { followWorkspace(); });
    }
    // Order matters here: settle so nothing is in flight, drop the board so its panel disconnects,
    // wait up to 5 s for the journal to show no receiver, drop the console state, then the host,
    // and last clear the environment.
    ~Operator() {
        settle();
        board_.reset();
        testsupport::waitUntil([this] { return liveReceivers().isEmpty(); }, std::chrono::seconds(5));
        state_.reset();
        ndiHost_.reset();
        qunsetenv("VELTRANE_NDI_STANDIN_SOURCES");
        qunsetenv("VELTRANE_NDI_STANDIN_JOURNAL");
    }

    Outcome run(long steps) {
        // Sign-in and bootstrap are each awaited for up to 30 s before any step.
        testsupport::await(auth_.login(email_, password_), std::chrono::seconds(30));
        testsupport::await(state_->bootstrap(), std::chrono::seconds(30));
        // The handler is installed only after bootstrap, so start-up warnings are not judged;
        // current_ lets the static handler reach this operator.
        previousHandler_ = qInstallMessageHandler(&Operator::onMessage);
        current_ = this;
        // The loop ends at the first failure as well as at steps.
        for (long i = 0; i < steps && outcome_.broken.empty(); ++i) {
            act();
            wait(pick(0, 15));
            checkAlways(i);
            // Settles after steps 24, 49, 74 and so on, so the settled checks run every 25 steps.
            if (i % 25 == 24) {
                settle();
                checkSettled(i);
            }
            outcome_.steps = i + 1;
        }
        // A final settle and check after the loop, reported under the step number steps.
        settle();
        checkSettled(steps);
        qInstallMessageHandler(previousHandler_);
        current_ = nullptr;
        return outcome_;
    }

private:
    // As a service's lists stay: a long run grows no list without end.
    static constexpr qsizetype kLongestQueue = 12;
    // The library and gallery caps gate the uploads in cases 6 and 7; the queue cap gates case 4.
    static constexpr qsizetype kLargestLibrary = 30;
    static constexpr qsizetype kLargestGallery = 12;

    // Uniform over [low, high] inclusive, drawn from the seeded random_.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Delays draw from their own generator, so the operator's choices follow
    // the seed however many answers came meanwhile.
    int lateBy(int low, int high) { return std::uniform_int_distribution<int>(low, high)(late_); }
    // Waits out the full ms, since the condition is never met.
    static void wait(int ms) { testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(ms)); }

    const BroadcastSession::Fields& session() const { return state_->session().fields(); }
    bool broadcastFree() const { return !session().busy; }

    // One thing the operator can do with what the screen enables now.
    void act() {
        BroadcastSession& session = state_->session();
        const auto& s = session.fields();
        // Seventeen actions, each drawn with equal chance; a case whose condition fails does
        // nothing that step.
        switch (pick(0, 16)) {
            case 0:
                // A switch needs nothing on air, no busy session and at least two streams; the
                // pick may land on the current stream.
                if (!s.onAir && !s.busy && s.home && s.home->streams().size() > 1) {
                    const auto& streams = s.home->streams();
                    const QString other = streams[pick(0, int(streams.size()) - 1)].uuid();
                    // start calls make at once, so the lambda's references to locals are used
                    // while those locals still exist.
                    start("switch", other, [&] { return state_->selectStream(other); });
                }
                break;
            case 1:
                if (session.goLiveAllowed() && !s.busy && !s.onAir) start("go live", QString(), [&] { return session.goLive(); });
                break;
            case 2:
                if (s.onAir && !s.busy) start("pause", QString(), [&] { return session.pause(); });
                break;
            case 3:
                if ((s.onAir || s.resumePending) && !s.busy) start("end", QString(), [&] { return session.end(); });
                break;
            case 4: {
                const auto& library = state_->playlist().fields().library;
                // Queueing needs a library item, an idle console and fewer than 12 queued tracks.
                if (!library.isEmpty() && !state_->busy() && state_->mixer().tracks().size() < kLongestQueue) {
                    const LibraryAsset& asset = library[pick(0, int(library.size()) - 1)];
                    start("queue", asset.title(), [&] { return state_->playlist().queueAsset(asset); });
                }
                break;
            }
            case 5: {
                const auto& tracks = state_->mixer().tracks();
                if (!tracks.isEmpty()) {
                    const QString id = tracks[pick(0, int(tracks.size()) - 1)].id();
                    start("remove", id, [&] { return state_->playlist().removeQueued(id); });
                }
                break;
            }
            case 6:
                if (!state_->busy() && state_->playlist().fields().library.size() < kLargestLibrary) {
                    // Brace initialisation evaluates left to right, so ++files_ runs before
                    // audioFile() names its file with the same number.
                    picker_->answers.push_back(engine::PickedFile{QStringLiteral("Hymn %1.wav").arg(++files_), audioFile()});
                    start("upload", QStringLiteral("Hymn %1.wav").arg(files_), [&] { return state_->playlist().upload(); });
                }
                break;
            case 7:
                // An upload in progress is cancelled instead of starting another; a photo needs an
                // idle console, a session that allows the gallery and fewer than 12 items.
                if (state_->gallery().upload()) {
                    trail("cancel");
                    state_->gallery().cancelUpload();
                }
                else if (!state_->busy() && state_->session().galleryReady() &&
                         state_->gallery().items().size() < kLargestGallery) {
                    picker_->answers.push_back(engine::PickedFile{QStringLiteral("photo.jpg"), photoFile()});
                    start("photo", QString(), [&] { return state_->gallery().uploadPhoto(); });
                }
                break;
            case 8:
                // Changes of mind: away and back before the first switch has
                // cleared, loaded and restored.
                if (!s.onAir && !s.busy && s.home && s.home->streams().size() > 1) {
                    // Starts a switch to each other stream, then after up to 40 ms one back, none
                    // awaited, so the switches overlap.
                    const QString back = session.streamUuid();
                    for (const auto& stream : s.home->streams())
                        if (stream.uuid() != back) start("switch", stream.uuid(), [&] { return state_->selectStream(stream.uuid()); });
                    wait(pick(0, 40));
                    start("switch back", back, [&] { return state_->selectStream(back); });
                }
                break;
            case 9:
                // Refreshes have no condition, so they can overlap any other action.
                start("library", QString(), [&] { return state_->playlist().refreshLibrary(); });
                break;
            case 10:
                start("gallery", QString(), [&] { return state_->gallery().refreshGallery(); });
                break;
            case 11: {
                // Toggles between Live and Advance; followWorkspace then makes or drops the board.
                const bool advance = state_->fields().workspace == StudioWorkspace::Advance;
                trail(advance ? "live workspace" : "advance workspace");
                state_->setWorkspace(advance ? StudioWorkspace::Live : StudioWorkspace::Advance);
                break;
            }
            case 12:
                // NDI actions run only while a board exists, and they go through counted so
                // quiet() waits for them.
                if (board_ && !board_->ndi().connecting())
                    start("ndi refresh", QString(), [&] { return counted(board_->ndi().boot()); });
                break;
            case 13:
                if (board_ && !board_->ndi().connecting() && !board_->ndi().bridge().sources().isEmpty()) {
                    const auto& sources = board_->ndi().bridge().sources();
                    const NdiSource source = sources[pick(0, int(sources.size()) - 1)];
                    // The choice is recorded before connecting, so checkNdiUpload accepts uploads
                    // only from this source.
                    ndiChosen_ = source.name;
                    start("ndi connect", source.name, [&] { return counted(board_->ndi().connect(source)); });
                }
                break;
            case 14:
                if (board_ && board_->ndi().bridge().connected()) {
                    // Disconnecting clears the choice, so any upload that starts before the next
                    // connect is reported.
                    ndiChosen_.reset();
                    start("ndi disconnect", QString(), [&] { return counted(board_->ndi().disconnect()); });
                }
                break;
            case 15:
                if (board_) {
                    trail(board_->ndi().showOnListen() ? "ndi preview only" : "ndi show on listen");
                    // Show-on-listen changes at once and is only trailed.
                    board_->ndi().setShowOnListen(!board_->ndi().showOnListen());
                }
                break;
            case 16:
                if (board_) start("ndi clear", QString(), [&] { return counted(board_->ndi().clear()); });
                break;
        }
    }

    // The live board exists while the AI & Advance workspace shows, for the
    // stream chosen then, as the console screen makes and drops it.
    void followWorkspace() {
        // While the state is loading, the workspace and stream are not final, so nothing changes.
        if (state_->fields().loading) return;
        const QString uuid = state_->session().streamUuid();
        const bool shown = state_->fields().workspace == StudioWorkspace::Advance;
        // An old board goes when the workspace is hidden or the stream has changed, as after a
        // switch.
        if (board_ && (!shown || uuid != boardStream_)) {
            trail(QStringLiteral("   board of %1 gone").arg(boardStream_));
            board_.reset();
        }
        // A new board is made only when the workspace shows, none exists yet and a stream is
        // chosen.
        if (!shown || board_ || uuid.isEmpty()) return;
        boardStream_ = uuid;
        board_ = std::make_unique<ChurchLiveBoardState>(auth_.api(), uuid, &state_->mixer(), PanelClock::system(),
                                                        NdiPlatform{&ndiHost_->app, {}});
        NdiPanelState& ndi = board_->ndi();
        // Upload and choice tracking start fresh with each board.
        ndiUploading_ = false;
        ndiChosen_.reset();
        // The panel is the context, so this handler goes away with the board.
        QObject::connect(&ndi, &NdiPanelState::changed, &ndi, [this, &ndi] {
            checkNdiUpload(ndi);
            // Judged once the change has run its course, as the panel is drawn.
            QMetaObject::invokeMethod(&ndi, [this, &ndi] { checkNdiSaid(ndi); }, Qt::QueuedConnection);
        });
        board_->start();
        trail(QStringLiteral("   board of %1").arg(uuid));
    }
    // NDI work the operator started, counted until it ends.
    QCoro::Task<> counted(QCoro::Task<> task) {
        // Counts up on start and back down on a normal end or an exception, rethrowing so the
        // failure still propagates.
        ++ndiInFlight_;
        try {
            co_await std::move(task);
        } catch (...) {
            --ndiInFlight_;
            throw;
        }
        --ndiInFlight_;
    }

    bool quiet() const {
        // Quiet means no busy session or console, no restore, no engine call in flight, no request
        // held by the proxy, no counted NDI task, and no board connecting or uploading.
        return !session().busy && !state_->busy() && !state_->playlist().fields().restoring &&
               engine_->inFlight == 0 && proxy_.held() == 0 && ndiInFlight_ == 0 &&
               (!board_ || (!board_->ndi().connecting() && !board_->ndi().uploading()));
    }
    // Waits up to 20 s for quiet; checkSettled reports it if quiet never comes.
    void settle() { testsupport::waitUntil([this] { return quiet(); }, std::chrono::seconds(20)); }

    // What the operator did last and what the console said, for the report.
    void trail(const QString& line) {
        trail_.push_back(line.toStdString());
        // Keeps only the last 40 lines.
        if (trail_.size() > 40) trail_.pop_front();
    }
    // Tasks start at once: the trail names the action before it speaks.
    template <class Make>
    void start(const char* what, const QString& detail, Make make) {
        // The step number, action and detail are trailed before the task starts, because the task
        // may change the status line at once.
        trail(QStringLiteral("%1: %2 %3").arg(outcome_.steps).arg(QLatin1String(what), detail));
        engine::runDetached(make(), what);
    }

    void fail(long step, std::string what) {
        // The trail is copied only at the first failure, so later failures add their own line
        // without repeating it.
        if (outcome_.broken.empty())
            for (const auto& line : trail_) outcome_.broken.push_back("  did " + line);
        outcome_.broken.push_back("step " + std::to_string(step) + ": " + std::move(what));
    }

    // Holds at every moment but while a go-live, pause or end is on its way:
    // the service changes before its answer arrives.
    void checkAlways(long step) {
        const auto& s = session();
        // Checked only when on air and not busy: the engine must then publish, and to the WHIP
        // address the service gives for the current stream at this moment.
        if (s.onAir && !s.busy) {
            if (engine_->publishing.isEmpty()) fail(step, "on air, but nothing is published");
            else if (const QString shown = whipOf(state_->session().streamUuid()); engine_->publishing != shown)
                fail(step, "on air on " + s.stream->title().toStdString() + " (" + shown.toStdString() +
                               ") while " + engine_->publishing.toStdString() + " publishes");
        }
    }
    // Holds once nothing is on its way.
    void checkSettled(long step) {
        // Not quiet after settle means something has been stuck for 20 s; the other checks are
        // skipped then.
        if (!quiet()) {
            fail(step, "still busy after 20 s");
            return;
        }
        const QString uuid = state_->session().streamUuid();
        QStringList saved;
        // Every playing track must be in the queue saved for the current stream.
        for (const auto& e : state_->queueStore().load(uuid)) saved << e.id;
        for (const auto& track : state_->mixer().tracks())
            if (!saved.contains(track.id()))
                fail(step, track.id().toStdString() + " plays but is not in the saved queue of its stream");
        checkNdiSettled(step);
    }
    // The host receives exactly what the panel shows as live, and the
    // runtime was never misused.
    void checkNdiSettled(long step) {
        const NdiBridge* bridge = board_ ? &board_->ndi().bridge() : nullptr;
        // The panel's source counts only while its bridge is connected; "?" is used when it is
        // connected without a source.
        const QStringList shown = bridge && bridge->connected() ? QStringList{bridge->source().value_or(QStringLiteral("?"))}
                                                                : QStringList{};
        QStringList received;
        // The journal may lag, so the two lists are compared repeatedly for up to 5 s.
        const bool agree = testsupport::waitUntil(
            [&] {
                received = liveReceivers();
                return received == shown;
            },
            std::chrono::seconds(5));
        if (!agree)
            fail(step, "the NDI panel shows " + (shown.isEmpty() ? QStringLiteral("nothing live") : shown.first()).toStdString() +
                           " while the host receives " +
                           (received.isEmpty() ? QStringLiteral("nothing") : received.join(QStringLiteral(", "))).toStdString());
        // Once settled, a "Connecting to" sentence means a connect never finished.
        if (board_ && board_->ndi().status().startsWith(QStringLiteral("Connecting to ")))
            fail(step, "the NDI panel still says \"" + board_->ndi().status().toStdString() + "\"");
        // Any journal line starting with error is a failure.
        for (const QString& line : journal())
            if (line.startsWith(QStringLiteral("error"))) fail(step, "NDI runtime: " + line.toStdString());
    }
    // Only the source the operator chose last goes to the listen page.
    void checkNdiUpload(const NdiPanelState& ndi) {
        const auto& frame = ndi.bridge().lastFrame();
        // Judged only on the edge into uploading: at that moment the last frame must exist and
        // come from the chosen source.
        if (ndi.uploading() && !ndiUploading_ && (!frame || frame->source != ndiChosen_))
            fail(outcome_.steps, "a still of " + (frame ? frame->source : QStringLiteral("nothing")).toStdString() +
                                     " went to the listen page while the operator had chosen " +
                                     ndiChosen_.value_or(QStringLiteral("none")).toStdString());
        ndiUploading_ = ndi.uploading();
    }
    // What the NDI panel says is true when it says it.
    void checkNdiSaid(const NdiPanelState& ndi) {
        const NdiBridge& bridge = ndi.bridge();
        const QString said = ndi.status();
        // source stays empty unless the bridge is connected.
        const QString source = bridge.connected() ? bridge.source().value_or(QString()) : QString();
        if (said != ndiSaid_) trail(QStringLiteral("   ndi said ") + said);
        ndiSaid_ = said;
        bool wrong = false;
        // "Receiving X — …" needs a connected bridge on X, and "Showing X on listen" must match
        // exactly; other sentences are not judged.
        if (said.startsWith(QStringLiteral("Receiving ")))
            wrong = source.isEmpty() || !said.startsWith(QStringLiteral("Receiving %1 — ").arg(source));
        else if (said.startsWith(QStringLiteral("Showing ")) && said.endsWith(QStringLiteral(" on listen")))
            wrong = source.isEmpty() || said != QStringLiteral("Showing %1 on listen").arg(source);
        if (wrong) fail(outcome_.steps, "NDI said \"" + said.toStdString() + "\" when it was not so");
    }
    QString ndiJournal() const { return dir_.filePath(QStringLiteral("ndi-journal")); }
    QStringList journal() const {
        QFile file(ndiJournal());
        // A journal that cannot be opened reads as no lines.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The sources the runtime has a receiver for now.
    QStringList liveReceivers() const {
        QStringList live;
        // Replays the journal. "recv_create X" adds X unless the line starts "recv_create
        // refused", and "recv_destroy X after N" removes one X, taken as the text before the last
        // " after ". The offsets 12 and 13 are the lengths of the two prefixes.
        for (const QString& line : journal()) {
            if (line.startsWith(QStringLiteral("recv_create ")) && !line.startsWith(QStringLiteral("recv_create refused ")))
                live << line.mid(12);
            else if (line.startsWith(QStringLiteral("recv_destroy ")))
                live.removeOne(line.mid(13).section(QStringLiteral(" after "), 0, -2));
        }
        return live;
    }
    // What the status line says is true when it says it.
    void checkWhatIsSaid() {
        const QString said = state_->statusLine().status();
        const auto& s = session();
        bool wrong = false;
        // Each recognised sentence must match the session: on air; paused with a resume pending;
        // standby with neither. A switch sentence must name the current stream's title.
        if (said.startsWith(QStringLiteral("On air —"))) wrong = !s.onAir;
        else if (said.startsWith(QStringLiteral("Paused —"))) wrong = s.onAir || !s.resumePending;
        else if (said.startsWith(QStringLiteral("Standby — last live ended"))) wrong = s.onAir || s.resumePending;
        else if (said.startsWith(QStringLiteral("Switched to ")))
            wrong = !s.stream || said != QStringLiteral("Switched to %1.").arg(s.stream->title());
        else if (said.startsWith(QStringLiteral("Queued “")) || said.startsWith(QStringLiteral("Uploaded & queued “"))) {
            // Takes the title between the curly quotes; wrong stays true only if no queued track
            // has that title.
            const QString title = said.section(QStringLiteral("“"), 1).section(QStringLiteral("”"), 0, 0);
            wrong = true;
            for (const auto& track : state_->mixer().tracks()) wrong = wrong && track.title() != title;
        }
        if (wrong) fail(outcome_.steps, "said \"" + said.toStdString() + "\" when it was not so");
    }
    // Warnings containing " failed:" count as escaped failures unless they start "Could not
    // restore"; every message still goes on to the previous handler.
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        // A failure that escaped an operation: the operator was told nothing.
        if (current_ && type == QtWarningMsg && text.contains(QLatin1String(" failed:")) &&
            !text.startsWith(QLatin1String("Could not restore")))
            current_->fail(current_->outcome_.steps, "escaped: " + text.toStdString());
        if (current_ && current_->previousHandler_) current_->previousHandler_(type, context, text);
    }

    QString audioFile() {
        const QString path = dir_.filePath(QStringLiteral("hymn-%1.wav").arg(files_));
        QFile file(path);
        // Writes a fixed header and zero padding, 256 bytes in all, at a path numbered by files_.
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(240, '\0'));
        return path;
    }
    QString photoFile() {
        const QString path = dir_.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        // Every photo uses the same path and is rewritten each time, at 4096 bytes.
        if (file.open(QIODevice::WriteOnly)) file.write(QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) + QByteArray(4086, '\0'));
        return path;
    }

    // The stand-in's WHIP address of a stream now, asked past the delays.
    QString whipOf(const QString& uuid) {
        // Asks the service on its own port, around the delaying proxy, so the answer reflects this
        // moment.
        httplib::Client service("127.0.0.1", servicePort_);
        const httplib::Headers signedIn{
            {"Authorization", "Bearer " + auth_.api().token.value_or(QString()).toStdString()}};
        const auto reply = service.Get("/api/v1/streams/" + uuid.toStdString() + "/publish", signedIn);
        // A failed request or a non-200 answer gives "(no answer)", which checkAlways then reports
        // as a mismatch with what the engine publishes.
        if (!reply || reply->status != 200) return QStringLiteral("(no answer)");
        const auto body = nlohmann::json::parse(reply->body, nullptr, false);
        return QString::fromStdString(body.value("whip_url", std::string()));
    }

    int servicePort_;
    QString email_, password_;
    // random_ drives the operator's choices and late_ the delays; both derive from the same seed.
    std::mt19937 random_;
    std::mt19937 late_;
    // Every console request goes through this proxy.
    testsupport::DelayingProxy proxy_;
    std::shared_ptr<testsupport::FakePreferences> preferences_ = std::make_shared<testsupport::FakePreferences>();
    AuthState auth_;
    engine::Messenger messenger_;
    std::shared_ptr<consoletest::FakeFolders> folders_ = std::make_shared<consoletest::FakeFolders>();
    std::shared_ptr<consoletest::FakeFilePicker> picker_ = std::make_shared<consoletest::FakeFilePicker>();
    std::shared_ptr<consoletest::FakeMixerEngine> engine_ = std::make_shared<consoletest::FakeMixerEngine>();
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::NdiStandInHost> ndiHost_;
    std::unique_ptr<ConsoleState> state_;
    // Exists only while the Advance workspace shows; followWorkspace makes and drops it.
    std::unique_ptr<ChurchLiveBoardState> board_;
    QString boardStream_;
    // Raised and lowered by counted, and read by quiet().
    int ndiInFlight_ = 0;
    // The uploading flag last seen by checkNdiUpload, used to find the edge into uploading.
    bool ndiUploading_ = false;
    std::optional<QString> ndiChosen_;
    QString ndiSaid_;
    int files_ = 0;
    std::deque<std::string> trail_;
    Outcome outcome_;
    QtMessageHandler previousHandler_ = nullptr;
    // Set only during run, so the static message handler can reach the running operator.
    static inline Operator* current_ = nullptr;
};

}  // namespace randomoperator
