#pragma once

#include "app/console/ndi_panel_state.h"
#include "app/console/speech_platform.h"
#include "app/console/studio_tour_targets.h"
#include "app/screens/app_bundle.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace engine {
class AudioPlayerFactory;
class VideoPlayerFactory;
}  // namespace engine

class AdvancePanel;
class AuthState;
class BroadcastBar;
class ConsoleChassis;
class ConsoleState;
class GalleryImages;
class GallerySection;
class MixerPanel;
class QDialog;
class QLabel;
class QStackedLayout;
class QStackedWidget;
class RecordingLine;
class StudioTutorialOverlay;
class TopBar;
struct ConsoleDependencies;

// What the console's widgets take from the platform beside the state's own
// facilities; any of it may be absent.
struct ConsolePlatform {
    // The app's end of the channels and the URL launcher, for the NDI panel.
    NdiPlatform ndi;
    // What the scripture panel listens with, and the operator's voice training.
    SpeechPlatform speech;
    // Plays the gallery's reels in the lightbox.
    std::shared_ptr<engine::VideoPlayerFactory> videoPlayers;
    // Shows a local folder in the file manager.
    std::function<void(const QString& folder)> openFolder;
    // Plays recordings on the headphones in the recordings view.
    std::shared_ptr<engine::AudioPlayerFactory> audioPlayers;
};

// The main screen after sign-in: the top bar, then the Live workspace (status
// line, broadcast bar, console chassis and library) or the AI & Advance
// workspace. It draws its state object on every change and hands the
// operator's actions to it.
class ConsoleScreen : public QWidget {
    Q_OBJECT
public:
    ConsoleScreen(AuthState& auth, const AppBundle& bundle, QWidget* parent = nullptr);
    // For tests: a state built on dependencies of their own.
    ConsoleScreen(const ConsoleDependencies& dependencies, const QString& assetFolder,
                  ConsolePlatform platform = {}, QWidget* parent = nullptr);
    ~ConsoleScreen() override;

    ConsoleState& state() { return *state_; }
    TopBar* topBar() const { return topBar_; }
    BroadcastBar* broadcastBar() const { return broadcast_; }
    RecordingLine* recordingLine() const { return recording_; }
    ConsoleChassis* chassis() const { return chassis_; }
    MixerPanel* libraryPanel() const { return library_; }
    QLabel* statusLine() const { return statusLine_; }
    QLabel* notice() const { return notice_; }
    QWidget* advanceWorkspace() const { return advance_; }
    // The AI & Advance content and its gallery; null while Live is shown.
    AdvancePanel* advancePanel() const;
    GallerySection* gallerySection() const;
    // The studio tour over everything; null while it is not shown.
    StudioTutorialOverlay* tour() const;

    // Ends a running publication before the window closes.
    QCoro::Task<> shutDown();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void build(const QString& assetFolder);
    void wire();
    void refresh();
    void showSession();
    void showBroadcastBar();
    void showRecording();
    // The recordings view, over the console.
    void showRecordings();
    // The controls that any busy part disables.
    void showBusyUsers();
    void showLevels();
    void showStatusLine();
    void showGallery();
    void showNotice(const QString& text);
    QWidget* buildLiveWorkspace();
    // The AI & Advance content exists only while that workspace is shown.
    void showAdvanceContent(bool shown);
    void addGallerySection();
    void showTour(bool shown);

    ConsoleState* state_;
    ConsolePlatform platform_;
    // The gallery's pictures, kept for the whole session.
    GalleryImages* images_;
    QStackedLayout* pages_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* main_ = nullptr;
    TopBar* topBar_ = nullptr;
    QStackedWidget* workspaces_ = nullptr;
    QWidget* live_ = nullptr;
    // The AI & Advance workspace's one area: the live board and gallery go here.
    QWidget* advance_ = nullptr;
    QPointer<AdvancePanel> advanceContent_;
    QPointer<GallerySection> gallerySection_;
    QString advanceStream_;
    QLabel* statusLine_ = nullptr;
    BroadcastBar* broadcast_ = nullptr;
    RecordingLine* recording_ = nullptr;
    QPointer<QDialog> recordings_;
    ConsoleChassis* chassis_ = nullptr;
    MixerPanel* library_ = nullptr;
    QLabel* notice_ = nullptr;
    QPointer<StudioTutorialOverlay> tour_;
    // Where the tour points, attached to each control as it is built.
    StudioTourTargets tourTargets_;
    QTimer noticeTimer_;
};
