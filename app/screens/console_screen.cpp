/*
 * Builds the signed-in console: a page stack that switches between a waiting view and the main
 * page, where the top bar sits above a Live or AI & Advance workspace, plus a floating notice.
 * Control runs one way. Widget signals call ConsoleState and its parts, mostly as coroutines
 * started detached. Those parts' changed signals call the show methods, which push their fields
 * back into the widgets through setInputs. The constructor must run build, wire and refresh before
 * the state starts. tourTargets_ is filled as each control is built and read by the tour overlay,
 * and the Advance content is made and deleted with its workspace.
 */
#include "app/screens/console_screen.h"
#include "app/theme.h"

#include "app/console/church_live_board_state.h"
#include "app/console/console_recording.h"
#include "app/console/recording/recordings_state.h"
#include "app/console/console_state.h"
#include "app/panels/bars/broadcast_bar.h"
#include "app/panels/bars/recording_line.h"
#include "app/panels/bars/recordings_dialog.h"
#include "app/panels/bars/studio_mode.h"
#include "app/panels/bars/top_bar.h"
#include "app/panels/board/advance_panel.h"
#include "app/panels/board/church_live_board.h"
#include "app/panels/board/scripture_panel.h"
#include "app/panels/board/song_panel.h"
#include "app/panels/chassis/console_chassis.h"
#include "app/panels/chassis/strip.h"
#include "app/panels/common/ask_dialog.h"
#include "app/panels/common/console_style.h"
#include "app/panels/gallery/gallery_lightbox.h"
#include "app/panels/gallery/gallery_section.h"
#include "app/panels/library/mixer_panel.h"
#include "app/panels/tour/studio_tour_overlay.h"
#include "app/screens/waiting_view.h"
#include "app/services/auth_state.h"
#include "app/services/pictures/gallery_images.h"
#include "engine/detached.h"
#include "engine/facilities.h"
#include "engine/facilities/file_picker.h"
#include "engine/facilities/folders.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/recorder.h"
#include "engine/facilities/share.h"
#include "engine/facilities/speech_recognizer.h"
#include "engine/facilities/voice_trainer.h"
#include "engine/facilities/url_launcher.h"
#include "engine/facilities/audio_player.h"
#include "engine/facilities/video_player.h"

#include <QDebug>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {

// Collects the state's dependencies from the bundle. Each facility is looked up by type, the mixer
// engine comes from MixerBridge::desktopEngine over the same facilities, and the two brace members
// are left value-initialised.
ConsoleDependencies fromBundle(AuthState& auth, const AppBundle& bundle) {
    const engine::Facilities& f = bundle.facilities;
    return {auth,
            bundle.messenger,
            f.get<engine::Preferences>(),
            f.get<engine::Folders>(),
            f.get<engine::FilePicker>(),
            f.get<engine::Share>(),
            MixerBridge::desktopEngine(f),
            {},
            {},
            f.get<engine::Recorder>()};
}

// Only logs when the launcher reports failure; the operator sees nothing.
QCoro::Task<> openAddress(std::shared_ptr<engine::UrlLauncher> launcher, QString url) {
    if (!co_await launcher->launch(url)) qWarning().noquote() << "Nothing could open" << url;
}

// Same as openAddress, for the launcher's openFolder.
QCoro::Task<> showFolder(std::shared_ptr<engine::UrlLauncher> launcher, QString folder) {
    if (!co_await launcher->openFolder(folder)) qWarning().noquote() << "Nothing could open the folder" << folder;
}

// Where the signed-in operator's voice training is kept: theirs alone.
QString voiceProfileOf(const engine::Facilities& f, const AuthState& auth) {
    const auto folders = f.get<engine::Folders>();
    const auto& user = auth.user();
    // The path is empty when there is no Folders facility, no user, or a user without an id.
    // Otherwise there is one folder per user id, so user 42 ends in voice/user-42.
    if (!folders || !user || !user->id()) return {};
    return folders->applicationSupport() +
           QStringLiteral("/VeltraneStudio/voice/user-%1").arg(*user->id());
}

// Without a UrlLauncher facility, both openUrl and openFolder stay empty callables. The recording
// line's folder handler tests openFolder before calling it.
ConsolePlatform platformFromBundle(const AppBundle& bundle, const AuthState& auth) {
    const engine::Facilities& f = bundle.facilities;
    NdiPlatform ndi{&bundle.messenger, {}};
    // The callable keeps its own shared_ptr to the launcher and starts the launch detached, so the
    // caller gets no result back.
    if (auto launcher = f.get<engine::UrlLauncher>())
        ndi.openUrl = [launcher](const QString& url) {
            engine::runDetached(openAddress(launcher, url), "Opening a web page");
        };
    std::function<void(const QString&)> openFolder;
    if (auto launcher = f.get<engine::UrlLauncher>())
        openFolder = [launcher](const QString& folder) {
            engine::runDetached(showFolder(launcher, folder), "Opening a folder");
        };
    SpeechPlatform speech(f.get<engine::SpeechRecognizer>(), f.get<engine::VoiceTrainer>(),
                          voiceProfileOf(f, auth));
    return {std::move(ndi), std::move(speech), f.get<engine::VideoPlayerFactory>(),
            std::move(openFolder), f.get<engine::AudioPlayerFactory>()};
}

// `text` cut to at most `lines` lines of `width`, the last ending in "…".
QString elideToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString out;
    for (int n = 0; n < lines; ++n) {
        QTextLine line = layout.createLine();
        // There is no more text to lay out, so everything fitted in fewer lines.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const QString piece = text.mid(line.textStart(), line.textLength());
        if (n == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            out += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        // Pieces join with no separator, so the result is a prefix of text that the label's word
        // wrap breaks again.
        out += piece;
    }
    layout.endLayout();
    return out;
}

}  // namespace

// Turns the bundle into dependencies and platform pieces and delegates to the constructor below.
ConsoleScreen::ConsoleScreen(AuthState& auth, const AppBundle& bundle, QWidget* parent)
    : ConsoleScreen(fromBundle(auth, bundle), bundle.assetFolder, platformFromBundle(bundle, auth),
                    parent) {}

// images_ reads the HTTP client through state_. This works because state_ is declared, and so
// initialised, before it.
ConsoleScreen::ConsoleScreen(const ConsoleDependencies& dependencies, const QString& assetFolder,
                             ConsolePlatform platform, QWidget* parent)
    : QWidget(parent),
      state_(new ConsoleState(dependencies, this)),
      platform_(std::move(platform)),
      images_(new GalleryImages(state_->auth().api().httpClient(), this)) {
    // Order matters: widgets exist before wire connects them, and the first draw happens before
    // initState, so any change initState emits reaches widgets that are already connected.
    setObjectName(QStringLiteral("console-screen"));
    build(assetFolder);
    wire();
    refresh();
    state_->initState();
}

// state_ is a child of this widget, so it still exists here; Qt deletes it only after this body,
// when the children go.
ConsoleScreen::~ConsoleScreen() { state_->dispose(); }

// The QPointer member converts to null once its panel is deleted, as showAdvanceContent does when
// leaving the workspace.
AdvancePanel* ConsoleScreen::advancePanel() const { return advanceContent_; }
GallerySection* ConsoleScreen::gallerySection() const { return gallerySection_; }
StudioTutorialOverlay* ConsoleScreen::tour() const { return tour_; }

void ConsoleScreen::build(const QString& assetFolder) {
    // The waiting view and the main page share this stack; refresh picks between them by the
    // loading flag.
    pages_ = new QStackedLayout(this);
    loadingView_ = new WaitingView(this);
    pages_->addWidget(loadingView_);

    main_ = new QWidget(this);
    topBar_ = new TopBar(assetFolder, main_);
    // Tour targets are attached as each control is made, so the overlay can find them later by
    // anchor.
    tourTargets_.liveAdvance.attach(topBar_->switcher());
    tourTargets_.tourButton.attach(topBar_->tourButton());
    workspaces_ = new QStackedWidget(main_);
    live_ = buildLiveWorkspace();
    advance_ = new QWidget(workspaces_);
    advance_->setObjectName(QStringLiteral("advance-workspace"));
    (new QVBoxLayout(advance_))->setContentsMargins(0, 0, 0, 0);
    workspaces_->addWidget(live_);
    workspaces_->addWidget(advance_);

    auto* area = new QVBoxLayout();
    area->setContentsMargins(20, 8, 20, 20);
    area->addWidget(workspaces_);
    auto* column = new QVBoxLayout(main_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(topBar_);
    column->addLayout(area, 1);
    pages_->addWidget(main_);

    // The notice is a child of the screen but sits in no layout: showNotice and resizeEvent place
    // it by hand over the page.
    notice_ = StudioTheme::plainLabel(this);
    notice_->setObjectName(QStringLiteral("notice"));
    notice_->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 10px;"
                                          " padding: 10px 18px; font-weight: 600;")
                               .arg(StudioTheme::surface.name(), StudioTheme::text.name(),
                                    consolestyle::withAlpha(StudioTheme::accent, 0.6).name(QColor::HexArgb)));
    notice_->hide();
    // The timer fires once after 4000 ms. showNotice restarts it, so each new notice stays its
    // full four seconds.
    noticeTimer_.setSingleShot(true);
    noticeTimer_.setInterval(4000);
    connect(&noticeTimer_, &QTimer::timeout, notice_, &QWidget::hide);
}

QWidget* ConsoleScreen::buildLiveWorkspace() {
    auto* live = new QWidget(workspaces_);
    live->setObjectName(QStringLiteral("live-workspace"));
    statusLine_ = StudioTheme::plainLabel(live);
    statusLine_->setObjectName(QStringLiteral("status-line"));
    statusLine_->setFont(StudioTheme::typeface(12));
    statusLine_->setWordWrap(true);
    // The ignored horizontal size policy keeps a long status from widening the workspace;
    // showStatusLine elides the text to the live width instead.
    statusLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    broadcast_ = new BroadcastBar(live);
    recording_ = new RecordingLine(live);
    chassis_ = new ConsoleChassis(live);
    library_ = new MixerPanel(live);
    tourTargets_.broadcast.attach(broadcast_);
    tourTargets_.recording.attach(recording_);
    tourTargets_.mic.attach(chassis_->micStrip());
    tourTargets_.playlist.attach(chassis_->playlistStrip());
    tourTargets_.master.attach(chassis_->masterStrip());
    tourTargets_.library.attach(library_);
    // The library keeps 300 px while the chassis, with stretch 1, takes the rest of the row.
    library_->setFixedWidth(300);

    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    row->addWidget(chassis_, 1);
    row->addWidget(library_);
    auto* column = new QVBoxLayout(live);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(statusLine_);
    column->addWidget(broadcast_);
    column->addWidget(recording_);
    column->addSpacing(4);  // 12 below the recording line
    column->addLayout(row, 1);
    return live;
}

void ConsoleScreen::wire() {
    ConsoleState* s = state_;
    BroadcastSession* session = &s->session();
    ConsolePlaylist* playlist = &s->playlist();
    ChassisControls* chassis = &s->chassis();
    ConsoleGallery* gallery = &s->gallery();
    MixerBridge* mixer = &s->mixer();
    // Each part redraws what shows it; what many parts' busy flags disable
    // follows all of them.
    connect(s, &ConsoleState::changed, this, &ConsoleScreen::refresh);
    connect(session, &BroadcastSession::changed, this, &ConsoleScreen::showSession);
    connect(mixer, &MixerBridge::changed, this, &ConsoleScreen::showBroadcastBar);
    connect(&s->statusLine(), &StatusLine::changed, this, &ConsoleScreen::showStatusLine);
    connect(session, &BroadcastSession::changed, this, &ConsoleScreen::showBusyUsers);
    connect(playlist, &ConsolePlaylist::changed, this, &ConsoleScreen::showBusyUsers);
    connect(chassis, &ChassisControls::changed, this, &ConsoleScreen::showBusyUsers);
    connect(chassis, &ChassisControls::changed, this, &ConsoleScreen::showBroadcastBar);
    connect(gallery, &ConsoleGallery::changed, this, &ConsoleScreen::showBusyUsers);
    connect(mixer, &MixerBridge::changed, this, &ConsoleScreen::showBusyUsers);
    connect(mixer, &MixerBridge::levelsChanged, this, &ConsoleScreen::showLevels);
    connect(s, &ConsoleState::notice, this, &ConsoleScreen::showNotice);

    // Each action starts its state coroutine with engine::runDetached and a short name, so the
    // slot does not await it. The outcome reaches the widgets through the parts' changed signals.
    // The state or part is the connection context, so the connection ends with it.
    connect(topBar_, &TopBar::selectStream, s, [s](const QString& uuid) { engine::runDetached(s->selectStream(uuid), "Stream switch"); });
    connect(topBar_, &TopBar::workspaceChosen, s, &ConsoleState::setWorkspace);
    connect(topBar_, &TopBar::tourRequested, s, &ConsoleState::showTour);
    connect(topBar_, &TopBar::signOut, s, [s] { engine::runDetached(s->signOut(), "Sign out"); });

    connect(broadcast_, &BroadcastBar::goLive, session, [session] { engine::runDetached(session->goLive(), "Go live"); });
    connect(broadcast_, &BroadcastBar::pause, session, [session] { engine::runDetached(session->pause(), "Pause"); });
    connect(broadcast_, &BroadcastBar::end, session, [session] { engine::runDetached(session->end(), "End"); });
    connect(broadcast_, &BroadcastBar::share, s, [s] { engine::runDetached(s->share(), "Share"); });
    RecordingState* recording = &s->recording().state();
    connect(recording, &RecordingState::changed, this, &ConsoleScreen::showRecording);
    connect(recording_, &RecordingLine::recChosen, recording, &RecordingState::setEnabled);
    connect(recording_, &RecordingLine::showRecordings, this, &ConsoleScreen::showRecordings);
    connect(recording_, &RecordingLine::openFolder, this, [this] {
        // The stream's folder is made with its first recording: until then its nearest parent.
        QString folder = state_->recording().state().fields().folder;
        while (!QFileInfo(folder).isDir() && QFileInfo(folder).path() != folder) folder = QFileInfo(folder).path();
        // The loop walks up until it finds an existing folder or a path that is its own parent, as
        // root is. For example, a missing folder .../stream-x under an existing parent opens the
        // parent. With no launcher, nothing opens.
        if (platform_.openFolder) platform_.openFolder(folder);
    });

    // Gains, mutes, cues, mono and the playlist-to-listeners button go straight to ChassisControls
    // slots. Device choices, arming and reload are coroutines and run detached.
    connect(chassis_, &ConsoleChassis::micGain, chassis, &ChassisControls::onMicGain);
    connect(chassis_, &ConsoleChassis::playlistGain, chassis, &ChassisControls::onPlaylistGain);
    connect(chassis_, &ConsoleChassis::masterGain, chassis, &ChassisControls::onMasterGain);
    connect(chassis_, &ConsoleChassis::micMute, chassis, &ChassisControls::onMicMute);
    connect(chassis_, &ConsoleChassis::playlistMute, chassis, &ChassisControls::onPlaylistMute);
    connect(chassis_, &ConsoleChassis::micCue, chassis, &ChassisControls::onMicCue);
    connect(chassis_, &ConsoleChassis::playlistCue, chassis, &ChassisControls::onPlaylistCue);
    connect(chassis_, &ConsoleChassis::monoChosen, chassis, &ChassisControls::onMono);
    connect(chassis_, &ConsoleChassis::playlistToListenersClicked, chassis, &ChassisControls::onPlaylistToListeners);
    connect(chassis_, &ConsoleChassis::selectMic, chassis, [chassis](const QString& id) { engine::runDetached(chassis->selectMic(id), "Microphone choice"); });
    connect(chassis_, &ConsoleChassis::enableMic, chassis, [chassis] { engine::runDetached(chassis->enableMic(), "Arming the microphone"); });
    connect(chassis_, &ConsoleChassis::reloadDevices, chassis, [chassis] { engine::runDetached(chassis->onReloadDevices(), "Device reload"); });
    connect(chassis_, &ConsoleChassis::selectOutput, chassis, [chassis](const QString& id) { engine::runDetached(chassis->onSelectOutput(id), "Output choice"); });

    // Library and queue actions all run as detached ConsolePlaylist coroutines, each given the
    // asset or track id the panel sent.
    connect(library_, &MixerPanel::refreshLibrary, playlist, [playlist] { engine::runDetached(playlist->refreshLibrary(), "Library refresh"); });
    connect(library_, &MixerPanel::upload, playlist, [playlist] { engine::runDetached(playlist->upload(), "Upload"); });
    connect(library_, &MixerPanel::queueAsset, playlist, [playlist](const LibraryAsset& a) { engine::runDetached(playlist->queueAsset(a), "Queue"); });
    connect(library_, &MixerPanel::play, playlist, [playlist](const QString& id) { engine::runDetached(playlist->playQueued(id), "Play"); });
    connect(library_, &MixerPanel::pause, playlist, [playlist](const QString& id) { engine::runDetached(playlist->pauseQueued(id), "Pause track"); });
    connect(library_, &MixerPanel::restart, playlist, [playlist](const QString& id) { engine::runDetached(playlist->restartQueued(id), "Restart"); });
    connect(library_, &MixerPanel::remove, playlist, [playlist](const QString& id) { engine::runDetached(playlist->removeQueued(id), "Remove"); });

    // The gallery asks through these callbacks rather than making widgets itself. Removal asks a
    // question named gallery-remove over this screen. The lightbox gets the shared images and the
    // platform's video player factory, which may be empty.
    gallery->setDialogs({
        .confirmRemoval = [this](QString title, QString text) {
            return askQuestion(this, {.name = QStringLiteral("gallery-remove"),
                                      .title = std::move(title),
                                      .text = std::move(text),
                                      .yes = QStringLiteral("Remove")});
        },
        .showLightbox = [this](GalleryItem item) {
            return showGalleryLightbox(this, std::move(item), *images_, platform_.videoPlayers);
        },
    });
}

void ConsoleScreen::refresh() {
    const ConsoleState::Fields& f = state_->fields();
    // While loading, only the waiting view shows and nothing else is drawn. The show methods also
    // return early then, and this call draws them all once loading is false.
    pages_->setCurrentWidget(f.loading ? loadingView_ : main_);
    if (f.loading) return;
    showSession();
    showStatusLine();
    showBusyUsers();
    showRecording();
    showTour(f.tourVisible);
}

void ConsoleScreen::showSession() {
    const ConsoleState::Fields& f = state_->fields();
    if (f.loading) return;
    const BroadcastSession& session = state_->session();
    const BroadcastSession::Fields& s = session.fields();
    const auto& user = state_->auth().user();
    const auto& org = s.home ? s.home->organization() : std::nullopt;
    // The top bar gets the names, the home's streams, the chosen stream, the air and reconnect
    // flags, the clock and the workspace. Reconnecting is true whenever a reconnect attempt number
    // is set.
    topBar_->setInputs({user ? user->name() : QString(), org ? std::optional(org->name()) : std::nullopt,
                        s.home ? s.home->streams() : QList<StreamSummary>{},
                        s.stream ? std::optional(s.stream->uuid()) : std::nullopt, s.onAir,
                        s.reconnectAttempt.has_value(), s.resumePending,
                        session.clock(), f.workspace, s.busy});
    // The Advance content is built, deleted or restarted to match the workspace and stream before
    // the stack switches to that workspace.
    showAdvanceContent(f.workspace == StudioWorkspace::Advance);
    workspaces_->setCurrentWidget(f.workspace == StudioWorkspace::Live ? live_ : advance_);
    // The broadcast bar also reads session fields, so it is redrawn with them.
    showBroadcastBar();
}

void ConsoleScreen::showBroadcastBar() {
    if (state_->fields().loading) return;
    const BroadcastSession& session = state_->session();
    const BroadcastSession::Fields& s = session.fields();
    // Only the broadcast's own operations hold these buttons: an upload does not.
    // Go live waits for the microphone's arming to finish, not just for the
    // mixer to say armed, so it never publishes a half-chosen input.
    const bool arming = state_->chassis().fields().arming;
    broadcast_->setInputs({session.listenUrl(), s.busy, s.onAir, s.resumePending,
                           session.goLiveAllowed() && !arming});
}

// Copies every recording field with no loading check, unlike the other show methods.
void ConsoleScreen::showRecording() {
    const RecordingState::Fields& r = state_->recording().state().fields();
    recording_->setInputs({r.available, r.enabled, r.recording, r.paused, r.position, r.folder, r.fileName,
                           r.stopped, r.spaceWarning});
}

void ConsoleScreen::showRecordings() {
    // Only one recordings view exists at a time: a second request raises the open one. recordings_
    // turns null when WA_DeleteOnClose deletes the dialog, so the next request builds a new one.
    if (recordings_) {
        recordings_->raise();
        recordings_->activateWindow();
        return;
    }
    const ConsoleRecording& r = state_->recording();
    // Deleting asks over the view itself.
    RecordingsDependencies needs{r.recorder(), platform_.audioPlayers, r.musicFolder(), platform_.openFolder,
                                 [this](Question q) {
                                     // Questions go over the dialog while it exists, and over the
                                     // screen otherwise.
                                     QWidget* over = recordings_ ? static_cast<QWidget*>(recordings_) : this;
                                     return askQuestion(over, std::move(q));
                                 }};
    auto* recordings = new RecordingsState(std::move(needs));
    auto* dialog = new RecordingsDialog(*recordings, this);
    // The dialog's constructor needs the state, so the state is made first and parented
    // afterwards; it then dies with the dialog.
    recordings->setParent(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    recordings_ = dialog;
    dialog->show();
    dialog->activateWindow();
    // The list is read detached after the dialog is shown, so showing the view does not wait for
    // the read.
    engine::runDetached(recordings->refresh(), "Reading the recordings");
}

void ConsoleScreen::showBusyUsers() {
    if (state_->fields().loading) return;
    const MixerBridge& mixer = state_->mixer();
    const MixControls& c = mixer.mix();
    // One busy flag from the state disables the chassis, library and gallery together.
    const bool busy = state_->busy();
    chassis_->setInputs({c.micGain, c.playlistGain, c.masterGain, c.micMuted, c.playlistMuted, c.micCued,
                         c.playlistCued, mixer.inputs(), mixer.selectedInputId(), mixer.micArmed(), busy,
                         mixer.tracks().size(), mixer.mono(), mixer.outputs(), mixer.selectedOutputId(),
                         state_->chassis().needsMicPermission(), mixer.playlistToListeners()});
    library_->setInputs({state_->playlist().fields().library, mixer.tracks(), busy});
    showGallery();
}

void ConsoleScreen::showTour(bool shown) {
    // Under the tour the console answers nothing: not the pointer (the tour's
    // barrier takes it), not the keyboard, not an assistive tool's actions.
    main_->setEnabled(!shown);
    if (!shown && tour_) {
        // Finishing is asked from the tour's own button: it goes once that returns.
        tour_->hide();
        tour_->deleteLater();
        tour_ = nullptr;
    }
    // Also returns when the overlay already exists, so refreshes while the tour shows keep a
    // single overlay.
    if (!shown || tour_) return;
    ConsoleState* s = state_;
    // The overlay gets three callbacks. The first resolves a step's anchor to its widget through
    // tourTargets_, giving null for none or for a key without a widget control. The second sets
    // the workspace a step needs. The third finishes the tour, run detached.
    tour_ = new StudioTutorialOverlay(
        this,
        [this](StudioTourAnchor anchor) -> QWidget* {
            TourKey* key = studioTourKey(tourTargets_, anchor);
            return key ? qobject_cast<QWidget*>(key->control()) : nullptr;
        },
        [s](StudioWorkspace workspace) { s->setTourWorkspace(workspace); },
        [s] { engine::runDetached(s->finishTour(), "Finishing the studio tour"); });
    tour_->show();
}

void ConsoleScreen::showAdvanceContent(bool shown) {
    const BroadcastSession::Fields& f = state_->session().fields();
    const QString uuid = f.stream ? f.stream->uuid() : QString();
    // Another stream chosen meanwhile: the board starts afresh on it.
    if (advanceContent_ && (!shown || uuid != advanceStream_)) delete advanceContent_.data();
    if (!shown || advanceContent_) return;
    advanceStream_ = uuid;
    const auto& org = f.home ? f.home->organization() : std::nullopt;
    // The panel is told whether the home organisation is a church, and given the stream uuid, the
    // mixer, the API, and the NDI and speech platforms.
    advanceContent_ = new AdvancePanel({org && org->isChurch(), uuid, &state_->mixer(),
                                        &state_->auth().api(), platform_.ndi,
                                        platform_.speech},
                                       advance_);
    // Only a panel with a live board adds the scripture and song tour targets and ties the board's
    // shown signal to the recording.
    if (ChurchLiveBoard* board = advanceContent_->liveBoard()) {
        tourTargets_.scripture.attach(board->scripturePanel());
        tourTargets_.songs.attach(board->songPanel());
        // What the board puts on the listen page goes on the recording's timeline.
        connect(&board->state().sync(), &LiveBoardSync::shown, &state_->recording(), &ConsoleRecording::boardShown);
    }
    // Each new panel gets a new gallery section before it joins the workspace layout.
    addGallerySection();
    advance_->layout()->addWidget(advanceContent_);
}

void ConsoleScreen::addGallerySection() {
    ConsoleGallery* g = &state_->gallery();
    // Each gallery action calls ConsoleGallery. All run detached except cancelUpload, which is
    // called directly.
    auto* section = new GallerySection(
        *images_,
        {.refresh = [g] { engine::runDetached(g->refreshGallery(), "Gallery refresh"); },
         .uploadPhoto = [g] { engine::runDetached(g->uploadPhoto(), "Posting a photo"); },
         .uploadReel = [g] { engine::runDetached(g->uploadReel(), "Posting a reel"); },
         .uploadBackground = [g] { engine::runDetached(g->uploadBackground(), "Listen background"); },
         .cancelUpload = [g] { g->cancelUpload(); },
         .remove = [g](const GalleryItem& item) {
             engine::runDetached(g->deleteGalleryItem(item), "Removing from the gallery");
         },
         .open = [g](const GalleryItem& item) {
             engine::runDetached(g->openGalleryItem(item), "Opening a gallery item");
         }});
    advanceContent_->setGallerySection(section);
    gallerySection_ = section;
    // The gallery target is attached here because the section exists only with the Advance
    // content; the section then gets its first state.
    tourTargets_.gallery.attach(section);
    showGallery();
}

void ConsoleScreen::showGallery() {
    // There is nothing to draw while the Advance content and its section are absent.
    if (!gallerySection_) return;
    const ConsoleGallery& gallery = state_->gallery();
    gallerySection_->setState(gallery.items(), state_->busy(), state_->session().galleryReady(), gallery.upload());
}

void ConsoleScreen::showLevels() {
    // Levels come on their own levelsChanged signal and redraw only the meters and loudness, not
    // the whole chassis.
    const MixerBridge& mixer = state_->mixer();
    chassis_->setLevels(mixer.micLevel(), mixer.playlistLevel(), mixer.masterLevel());
    chassis_->setLoudness(mixer.momentaryLufs(), mixer.shortTermLufs());
}

void ConsoleScreen::showStatusLine() {
    if (state_->fields().loading) return;
    const StatusLine::Fields& f = state_->statusLine().fields();
    // An error wins over the status text; with neither, the line hides.
    const bool shown = f.error || !f.status.isEmpty();
    statusLine_->setVisible(shown);
    const QString text = f.error.value_or(f.status);
    const QString style = QStringLiteral("color: %1;").arg((f.error ? StudioTheme::error : StudioTheme::muted).name());
    // The style sheet is set only when it differs, so repeated redraws do not re-apply it.
    if (statusLine_->styleSheet() != style) statusLine_->setStyleSheet(style);
    // The text is elided to three lines of the live workspace's width, at least 100 px, so a live
    // area 60 px wide still lays out at 100. The accessible name keeps the full text.
    statusLine_->setText(elideToLines(text, statusLine_->font(), std::max(100, live_->width()), 3));
    statusLine_->setAccessibleName(text);
}

void ConsoleScreen::showNotice(const QString& text) {
    notice_->setText(text);
    notice_->adjustSize();
    // The notice is centred across the screen with its bottom 28 px above the screen's; raise
    // keeps it above the pages.
    notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 28);
    notice_->raise();
    notice_->show();
    noticeTimer_.start();
}

void ConsoleScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width changes where the status text is cut, so it is elided again, and a visible
    // notice is re-centred.
    if (!state_->fields().loading) showStatusLine();
    if (notice_->isVisible()) notice_->move((width() - notice_->width()) / 2, height() - notice_->height() - 28);
}

// Awaits the state's own shutDown; the screen adds nothing to it.
QCoro::Task<> ConsoleScreen::shutDown() { co_await state_->shutDown(); }
