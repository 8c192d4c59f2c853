#include "host/host_window.h"

#include "host/plugin_registration.h"

#include <QCloseEvent>
#include <QVBoxLayout>

HostWindow::HostWindow(engine::LaunchDescription launch) : launch_(std::move(launch)) {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

HostWindow::~HostWindow() { shutDown(); }

bool HostWindow::open(const QString& title, QPoint origin, QSize size) {
    shutDown();
    setWindowTitle(title);
    move(origin);
    resize(size);

    engine_ = std::make_unique<engine::Engine>(launch_);
    registerPlugins(*engine_);
    if (!engine_->start(this)) {
        engine_.reset();
        return false;
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(engine_->view());
    engine_->view()->setFocus();

    // Shown at once, before the first frame, so a window is there even when
    // the app never paints.
    show();
    engine_->setNextFrameCallback([this] {
        show();
        emit firstFrame();
    });
    engine_->forceRedraw();
    return true;
}

bool HostWindow::event(QEvent* event) {
    if (event->type() == QEvent::ApplicationFontChange && engine_) engine_->reloadSystemFonts();
    return QWidget::event(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    shutDown();
    QWidget::closeEvent(event);
}

void HostWindow::shutDown() {
    if (!engine_) return;
    delete layout();
    engine_.reset();
}
