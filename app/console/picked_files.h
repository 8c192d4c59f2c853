#pragma once

#include "engine/facilities/file_picker.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace engine {
class Folders;
}

// Files the operator picks for an upload, copied first to a private place
// that the operator cannot move or delete while the console uses them.
class PickedFiles {
public:
    PickedFiles(std::shared_ptr<engine::FilePicker> picker, std::shared_ptr<engine::Folders> folders)
        : picker_(std::move(picker)), folders_(std::move(folders)) {}

    // The picked file's name and its private copy; none when nothing was picked.
    QCoro::Task<std::optional<engine::PickedFile>> pickSandboxFile(engine::PickKind kind,
                                                                   QStringList allowedExtensions = {});
    // The copy's path; the picked file's own when the copy failed; none without a path.
    QCoro::Task<std::optional<QString>> persistPickedStudioFile(engine::PickedFile file);

private:
    std::shared_ptr<engine::FilePicker> picker_;  // may be absent: nothing is picked
    std::shared_ptr<engine::Folders> folders_;
};
