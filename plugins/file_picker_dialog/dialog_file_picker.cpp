/*
 * Shows a non-blocking open-file dialog for one existing file, filtered by kind. It completes the
 * awaiting pickFile with the chosen path and its file name, or with nothing when cancelled.
 * Opening a new dialog rejects the previous one, which ends that earlier pick with nothing.
 */
#include "plugins/file_picker_dialog/dialog_file_picker.h"

#include "engine/facilities/completion.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

// Custom with {"mp3", "WAV"} gives "Files (*.mp3 *.MP3 *.WAV)": an extension not already
// upper-case also gets its upper-case form. Custom with no extensions gives "All files (*)".
QString DialogFilePicker::filterFor(engine::PickKind kind, const QStringList& extensions) {
    QStringList patterns;
    QString title;
    switch (kind) {
        case engine::PickKind::Image:
            title = QStringLiteral("Images");
            patterns = {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                        QStringLiteral("*.gif"), QStringLiteral("*.webp")};
            break;
        case engine::PickKind::Video:
            title = QStringLiteral("Videos");
            patterns = {QStringLiteral("*.mp4"), QStringLiteral("*.mov"), QStringLiteral("*.webm")};
            break;
        case engine::PickKind::Custom:
            title = QStringLiteral("Files");
            for (const QString& e : extensions) {
                patterns << QStringLiteral("*.") + e;
                if (e != e.toUpper()) patterns << QStringLiteral("*.") + e.toUpper();
            }
            break;
    }
    if (patterns.isEmpty()) return QStringLiteral("All files (*)");
    return QStringLiteral("%1 (%2)").arg(title, patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<engine::PickedFile>> DialogFilePicker::pickFile(engine::PickKind kind,
                                                                         QStringList extensions) {
    // Rejecting emits finished, so the earlier pickFile resolves with nothing.
    if (dialog_) dialog_->reject();  // one dialog at a time
    auto* dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Choose a file"),
                                   QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
                                   filterFor(kind, extensions));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog_ = dialog;
    engine::Completion<std::optional<QString>> chosen;
    // On accept, fileSelected comes before finished, so chosen gets the path first; on cancel only
    // finished fires. The dialog is the context of both connections, so they go with it.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& path) { chosen.resolve(path); });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen](int) { chosen.resolve(std::nullopt); });
    dialog->open();
    const std::optional<QString> path = co_await chosen;
    if (!path || path->isEmpty()) co_return std::nullopt;
    // The display name is the last path part: "/x/y/a.mp3" gives "a.mp3".
    co_return engine::PickedFile{QFileInfo(*path).fileName(), *path};
}
