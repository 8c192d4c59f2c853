#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace engine {

// One file the operator picked: its name for people, and where it is.
struct PickedFile {
    QString name;
    QString path;
};

enum class PickKind { Image, Video, Custom };

// The platform's dialog for picking one file to open.
class FilePicker {
public:
    virtual ~FilePicker();
    // Nothing when the operator cancelled. `extensions` (without dots) limit
    // a custom pick; image and video picks use the platform's own lists.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(PickKind kind, QStringList extensions = {}) = 0;
};

}  // namespace engine
