/*
 * Builds a modal yes/no dialog over the parent's top-level window, opens it without blocking and
 * suspends until dialogClosed reports how it ended. Only an Accepted result answers true. The
 * dialog is then scheduled for deletion, if it still exists.
 */
#include "app/panels/common/ask_dialog.h"

#include "app/panels/common/dialog_closed.h"
#include "app/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<bool> askQuestion(QWidget* parent, Question question) {
    // The dialog is parented to the window rather than the widget, so it is modal to the whole
    // window. QPointer turns to null if that window destroys the dialog while the question waits.
    QPointer<QDialog> dialog(new QDialog(parent ? parent->window() : nullptr));
    dialog->setObjectName(question.name + QStringLiteral("-dialog"));
    dialog->setWindowTitle(question.title);
    dialog->setModal(true);
    dialog->setStyleSheet(
        QStringLiteral("QDialog { background: %1; }").arg(StudioTheme::surface.name()));
    auto* heading = StudioTheme::label(question.title, StudioTheme::typeface(17, QFont::Bold),
                                       StudioTheme::text, dialog);
    auto* body =
        StudioTheme::label(question.text, StudioTheme::typeface(14), StudioTheme::muted, dialog);
    body->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* no = buttons->addButton(question.no, QDialogButtonBox::RejectRole);
    QPushButton* yes = buttons->addButton(question.yes, QDialogButtonBox::AcceptRole);
    // Names derive from question.name: for example "delete" gives "delete-dialog", "delete-cancel"
    // and "delete-confirm".
    no->setObjectName(question.name + QStringLiteral("-cancel"));
    yes->setObjectName(question.name + QStringLiteral("-confirm"));
    // The answer that loses something is never the one Enter gives.
    no->setDefault(true);
    yes->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 700; }")
                           .arg(StudioTheme::error.name()));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(heading);
    column->addWidget(body);
    column->addWidget(buttons);

    // The wait is set up before open(), so its connections exist before the dialog can finish.
    auto closed = dialogClosed(dialog);
    dialog->open();
    const bool chosen = co_await std::move(closed) == QDialog::Accepted;
    // The dialog may already have been destroyed with its window; the null QPointer then skips
    // deletion.
    if (dialog) dialog->deleteLater();
    co_return chosen;
}
