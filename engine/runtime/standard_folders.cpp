#include "engine/runtime/standard_folders.h"

#include <QDir>
#include <QStandardPaths>

namespace engine {

QString StandardFolders::applicationSupport() const {
    // The generic location keeps the folder independent of the process name.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString StandardFolders::temporary() const { return QDir::tempPath(); }

}  // namespace engine
