#include "host/host_window.h"

#include "host/plugin_registration.h"

#include "engine/app_entry.h"
#include "engine/codec.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A top-level plain widget reaches assistive tools as a "filler"; a screen
// reader announces a window by its frame role and title.
QAccessibleInterface* windowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(HostWindow::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

}  // namespace

HostWindow::HostWindow(engine::LaunchDescription launch) : launch_(std::move(launch)) {
    static const bool accessible = (QAccessible::installFactory(windowAccessible), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

HostWindow::~HostWindow() { shutDown(); }

bool HostWindow::open(const QString& title, QPoint origin, QSize size) {
    shutDown();
    setWindowTitle(title);
    setWindowIcon(QIcon(launch_.assetFolder + QStringLiteral("/brand/veltrane-icon-1024.png")));
    move(origin);
    resize(size);

    engine_ = std::make_unique<engine::Engine>(launch_);
    registerPlugins(*engine_);
    ndi_ = std::make_unique<NdiReceiverService>(engine_->messenger(), this);
    if (!engine_->start(this)) {
        shutDown();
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
    if (ndi_ && ndi_->handleEvent(event)) return true;
    if (event->type() == QEvent::ApplicationFontChange && engine_) engine_->reloadSystemFonts();
    return QWidget::event(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    windDownApp();
    shutDown();
    QWidget::closeEvent(event);
}

void HostWindow::windDownApp() {
    if (!engine_) return;
    // The app ends a running publication (its session on the service is
    // deleted) before the engine and the app library go; a few seconds at most.
    QEventLoop loop;
    bool answered = false;
    QTimer::singleShot(kWindDownLimit, &loop, &QEventLoop::quit);
    engine_->messenger().send(QString::fromLatin1(engine::kAppLifecycleChannel),
                              engine::codec::encodeMethodCall({"willClose", {}}),
                              [&loop, &answered](std::optional<engine::Bytes>) {
                                  answered = true;
                                  loop.quit();
                              });
    if (!answered) loop.exec();
}

void HostWindow::shutDown() {
    // The receiver thread ends before the runtime and the engine go.
    ndi_.reset();
    if (!engine_) return;
    delete layout();
    engine_.reset();
}
