#pragma once

#include "app/screens/app_bundle.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>

class AuthState;
class BroadcastBar;
class ConsoleChassis;
class ConsoleState;
class MixerPanel;
class QLabel;
class QStackedLayout;
class QStackedWidget;
class TopBar;
struct ConsoleDependencies;

// The main screen after sign-in: the top bar, then the Live workspace (status
// line, broadcast bar, console chassis and library) or the AI & Advance
// workspace. It draws its state object on every change and hands the
// operator's actions to it.
class ConsoleScreen : public QWidget {
    Q_OBJECT
public:
    ConsoleScreen(AuthState& auth, const AppBundle& bundle, QWidget* parent = nullptr);
    // For tests: a state built on dependencies of their own.
    ConsoleScreen(const ConsoleDependencies& dependencies, const QString& assetFolder, QWidget* parent = nullptr);
    ~ConsoleScreen() override;

    ConsoleState& state() { return *state_; }
    TopBar* topBar() const { return topBar_; }
    BroadcastBar* broadcastBar() const { return broadcast_; }
    ConsoleChassis* chassis() const { return chassis_; }
    MixerPanel* libraryPanel() const { return library_; }
    QLabel* statusLine() const { return statusLine_; }
    QLabel* notice() const { return notice_; }
    QWidget* advanceWorkspace() const { return advance_; }

    // Ends a running publication before the window closes.
    QCoro::Task<> shutDown();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void build(const QString& assetFolder);
    void wire();
    void refresh();
    void showLevels();
    void showStatusLine();
    void showNotice(const QString& text);
    QWidget* buildLiveWorkspace();
    // The AI & Advance content exists only while that workspace is shown.
    void showAdvanceContent(bool shown);

    ConsoleState* state_;
    QStackedLayout* pages_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* main_ = nullptr;
    TopBar* topBar_ = nullptr;
    QStackedWidget* workspaces_ = nullptr;
    QWidget* live_ = nullptr;
    // The AI & Advance workspace's one area: the live board and gallery go here.
    QWidget* advance_ = nullptr;
    QWidget* advanceContent_ = nullptr;
    QString advanceStream_;
    QLabel* statusLine_ = nullptr;
    BroadcastBar* broadcast_ = nullptr;
    ConsoleChassis* chassis_ = nullptr;
    MixerPanel* library_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer noticeTimer_;
};
