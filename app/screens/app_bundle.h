#pragma once

#include <QString>

namespace engine {
class Facilities;
class Messenger;
}  // namespace engine

// What the app entry hands down to every screen: the platform facilities,
// the messenger for named channels and the asset folder. Nothing is read
// from globals.
struct AppBundle {
    engine::Messenger& messenger;
    engine::Facilities& facilities;
    QString assetFolder;
};
