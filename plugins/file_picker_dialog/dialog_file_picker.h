#pragma once

#include "engine/facilities/file_picker.h"

#include <QFileDialog>
#include <QPointer>


// Picks one file with the platform's open-file dialog, without blocking the
// event loop: the console keeps drawing while the dialog is open.
class DialogFilePicker : public engine::FilePicker {
public:
    QCoro::Task<std::optional<engine::PickedFile>> pickFile(engine::PickKind kind, QStringList extensions) override;

    // The dialog while one is open (tests answer it).
    QFileDialog* openDialog() const { return dialog_.data(); }
    // The name filter for a kind: "Audio (*.mp3 *.wav)" and the like.
    static QString filterFor(engine::PickKind kind, const QStringList& extensions);

private:
    QPointer<QFileDialog> dialog_;
};
