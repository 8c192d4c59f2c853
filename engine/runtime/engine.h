#pragma once

#include "engine/facilities.h"
#include "engine/messenger.h"
#include "engine/plugin_registrar.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>



namespace engine {

// Where the engine finds what it runs.
struct LaunchDescription {
    QString assetFolder;  // holds fonts/ and brand/
    QString appLibrary;   // the compiled app library
    QStringList arguments;
};

// Runs the app library inside a host widget: owns the messenger, the facility
// registry (with the built-in preferences, secure storage and folders) and the
// app's root widget.
class Engine : public QObject {
    Q_OBJECT
public:
    explicit Engine(LaunchDescription launch, QObject* parent = nullptr);
    ~Engine() override;

    // Loads the asset fonts and the app library and builds its root widget
    // under `parent`. False, with errorString(), when any step fails.
    bool start(QWidget* parent);
    QString errorString() const { return error_; }

    QWidget* view() const { return view_; }
    // The native end of the channels; the app library gets the other end.
    Messenger& messenger() { return messenger_; }
    Facilities& facilities() { return facilities_; }
    PluginRegistrar registrar(const std::string& pluginName) {
        return PluginRegistrar(pluginName, messenger_, facilities_);
    }

    // Runs `callback` once, after the view has next been painted.
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    // Registers the asset fonts again, e.g. after the system's fonts changed.
    void reloadSystemFonts();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadAssetFonts();

    struct Running;

    LaunchDescription launch_;
    Messenger messenger_;
    Messenger appMessenger_;
    Facilities facilities_;
    QLibrary library_;
    std::unique_ptr<Running> running_;
    QPointer<QWidget> view_;
    std::function<void()> nextFrame_;
    QString error_;
};

}  // namespace engine
