#pragma once

#include <QString>

namespace engine {

// Per-user folders. Empty text when the platform cannot name one.
class Folders {
public:
    virtual ~Folders();
    virtual QString applicationSupport() const = 0;  // per-user app data
    virtual QString temporary() const = 0;
    // The desktop's music folder (xdg-user-dir MUSIC), else ~/Music.
    virtual QString music() const = 0;
};

}  // namespace engine
