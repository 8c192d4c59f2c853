#include "engine/runtime/standard_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace engine {

QString StandardFolders::applicationSupport() const {
    // The generic location keeps the folder independent of the process name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardFolders::temporary() const { return QDir::tempPath(); }

QString StandardFolders::music() const {
    // A folder named for this run (a test, a kiosk) comes first.
    if (const QString chosen = qEnvironmentVariable("VELTRANE_MUSIC_DIR"); !chosen.isEmpty()) return chosen;
    // Reads user-dirs.dirs as xdg-user-dir does, with ~/Music when it names none.
    return QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
}

}  // namespace engine
