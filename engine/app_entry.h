#pragma once

#include "engine/facilities.h"
#include "engine/messenger.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace engine {

// What the engine hands the app library when it starts it.
struct AppContext {
    Messenger& messenger;
    Facilities& facilities;
    QString assetFolder;
    QStringList arguments;
};

// The app library exports this symbol; it returns the app's root widget,
// parented to `parent`, or nullptr when the app cannot start.
// The host asks the app on this channel, with the method "willClose", to wind
// down what must not outlive the window (a running publication); the app
// answers once it has.
inline constexpr const char* kAppLifecycleChannel = "veltrane/app_lifecycle";

inline constexpr const char* kAppEntrySymbol = "veltrane_app_create";
using AppEntryFunction = QWidget* (*)(AppContext& context, QWidget* parent);

}  // namespace engine
