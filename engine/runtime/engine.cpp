/*
 * Hosts a compiled app library: the constructor pairs the native and app messengers and registers
 * the default facilities, then start loads fonts, loads the library, resolves its entry function
 * and lets it build the root widget. The app's context lives in a Running block so the references
 * it holds outlive the widget. An event filter on that widget turns the next paint into a one-shot
 * queued callback. Destruction runs in reverse: the widget, then the context, then the library.
 */
#include "engine/runtime/engine.h"

#include "engine/app_entry.h"
#include "engine/runtime/settings_preferences.h"
#include "engine/runtime/standard_folders.h"

#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>

namespace engine {

struct Engine::Running {
    AppContext context;
};

Engine::Engine(LaunchDescription launch, QObject* parent)
    : QObject(parent), launch_(std::move(launch)), messenger_(this), appMessenger_(this) {
    // After pairing, a send on either end is answered by the other end's handler.
    Messenger::pair(messenger_, appMessenger_);
    facilities_.provide<Preferences>(std::make_shared<SettingsPreferences>());
    facilities_.provide<Folders>(std::make_shared<StandardFolders>());
}

Engine::~Engine() {
    // The root widget's code lives in the library: destroy it before unloading.
    delete view_.data();
    // The context is dropped before unloading, while the library that used it is still mapped.
    running_.reset();
    if (library_.isLoaded()) library_.unload();
}

bool Engine::start(QWidget* parent) {
    loadAssetFonts();
    library_.setFileName(launch_.appLibrary);
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    auto entry = reinterpret_cast<AppEntryFunction>(library_.resolve(kAppEntrySymbol));
    if (!entry) {
        error_ = library_.errorString();
        return false;
    }
    // Kept in a member so the context reference handed to the entry function stays valid for the
    // engine's life.
    running_ = std::make_unique<Running>(
        Running{AppContext{appMessenger_, facilities_, launch_.assetFolder, launch_.arguments}});
    // A QPointer, so view_ reads null once the widget is deleted by anyone.
    view_ = entry(running_->context, parent);
    if (!view_) {
        error_ = QStringLiteral("The app library built no view.");
        return false;
    }
    view_->installEventFilter(this);
    return true;
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    nextFrame_ = std::move(callback);
}

void Engine::forceRedraw() {
    if (view_) view_->update();
}

void Engine::reloadSystemFonts() {
    // Removes every application font in the process, not only those this engine added.
    QFontDatabase::removeAllApplicationFonts();
    loadAssetFonts();
    forceRedraw();
}

bool Engine::eventFilter(QObject* watched, QEvent* event) {
    // Exchanging clears the callback at once, so paints before the queued call runs cannot
    // schedule it again.
    if (watched == view_ && event->type() == QEvent::Paint && nextFrame_) {
        // Run after this paint has finished, and only once.
        QMetaObject::invokeMethod(
            this, [cb = std::exchange(nextFrame_, nullptr)]() { cb(); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void Engine::loadAssetFonts() {
    QDir fonts(launch_.assetFolder + QStringLiteral("/fonts"));
    // Only files directly in the fonts folder, in name order; a missing folder yields an empty
    // list.
    const auto files = fonts.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"),
                                        QStringLiteral("*.woff"), QStringLiteral("*.woff2")},
                                       QDir::Files, QDir::Name);
    for (const QString& file : files) QFontDatabase::addApplicationFont(fonts.filePath(file));
}

}  // namespace engine
