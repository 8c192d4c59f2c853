#include "app/console/picked_files.h"

#include "app/console/console_text.h"
#include "engine/facilities/folders.h"
#include "engine/workers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

// Copies on a worker thread: an audio file may be large, and the console
// must not freeze meanwhile. True when the copy holds at least one byte.
QCoro::Task<bool> copyOffThread(QString from, QString to) {
    // Named, not built inside the co_await: GCC 12 destroys its captures there twice.
    auto copy = engine::workers::run([from, to] { return QFile::copy(from, to) && QFileInfo(to).size() > 0; });
    co_return co_await std::move(copy);
}

QCoro::Task<std::optional<QString>> persistCopy(std::shared_ptr<engine::Folders> folders, engine::PickedFile file) {
    const QString folder = folders ? folders->temporary() : QString();
    const QString destination = QStringLiteral("%1/vt-upload-%2.%3")
                                    .arg(folder)
                                    .arg(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count())
                                    .arg(consoletext::pickedCopyExtension(file.name));
    if (file.path.isEmpty()) co_return std::nullopt;
    QDir().mkpath(folder);
    const bool copied = co_await copyOffThread(file.path, destination);
    co_return copied ? destination : file.path;
}

}  // namespace

QCoro::Task<std::optional<engine::PickedFile>> PickedFiles::pickSandboxFile(engine::PickKind kind,
                                                                          QStringList allowedExtensions) {
    if (!picker_) co_return std::nullopt;
    // Held here: the console may be gone when the operator has picked.
    auto picker = picker_;
    auto folders = folders_;
    const auto picked = co_await picker->pickFile(kind, allowedExtensions);
    if (!picked) co_return std::nullopt;
    const auto copy = co_await persistCopy(folders, *picked);
    if (!copy) co_return std::nullopt;
    co_return engine::PickedFile{picked->name, *copy};
}

QCoro::Task<std::optional<QString>> PickedFiles::persistPickedStudioFile(engine::PickedFile file) {
    return persistCopy(folders_, std::move(file));
}
