/*
 * Looks inside visible widgets with a given object name for a visible, enabled button with a given
 * label, and clicks it from a 5 ms polling timer owned by the application. The timer deletes
 * itself after clicking or once the limit has passed. The shared bool it returns is the caller's
 * only sign of the click.
 */
#include "tests/support/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace testsupport {

namespace {

QAbstractButton* shownButton(const QString& name, const QString& label) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        QList<QWidget*> candidates = top->findChildren<QWidget*>(name);
        // The top-level widget may carry the name itself, and it is checked first.
        if (top->objectName() == name) candidates.prepend(top);
        for (QWidget* dialog : candidates) {
            if (!dialog->isVisible()) continue;
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->isEnabled() && button->text() == label)
                    return button;
        }
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<bool> answerDialog(const QString& name, const QString& button,
                                   std::chrono::milliseconds limit) {
    auto clicked = std::make_shared<bool>(false);
    auto* poll = new QTimer(QCoreApplication::instance());
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        if (QAbstractButton* target = shownButton(name, button)) {
            QTest::mouseClick(target, Qt::LeftButton);
            *clicked = true;
        }
        // deleteLater rather than delete, because the timer is still inside its own timeout
        // handler.
        if (*clicked || waited->elapsed() > limit.count()) poll->deleteLater();
    });
    poll->start(5);
    return clicked;
}

}  // namespace testsupport
