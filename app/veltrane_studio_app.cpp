/*
 * Builds the application widget. It owns the session, styles itself and hosts the gate over its
 * whole area. It answers the host's lifecycle channel, where willClose lets a shown console shut
 * down before the reply. On teardown it drops the channel handler and deletes the gate before the
 * session.
 */
#include "app/veltrane_studio_app.h"

#include "app/config.h"
#include "app/screens/console_screen.h"
#include "app/screens/gate.h"
#include "app/services/auth_state.h"
#include "app/theme.h"
#include "engine/facilities.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/secure_storage.h"
#include "engine/app_entry.h"
#include "engine/method_channel.h"

#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Awaits the console's shut-down only when the gate still exists and currently shows a console.
// Errors are swallowed, so result->success is called in every case.
QCoro::Task<> windDown(QPointer<Gate> gate, std::shared_ptr<engine::MethodResult> result) {
    if (auto* console = gate ? qobject_cast<ConsoleScreen*>(gate->current()) : nullptr) {
        try {
            co_await console->shutDown();
        } catch (...) {
            // Closing goes on whatever happened; the host bounds the wait.
        }
    }
    result->success();
}

}  // namespace

VeltraneStudioApp::VeltraneStudioApp(AppBundle bundle, QWidget* parent)
    : QWidget(parent),
      messenger_(bundle.messenger),
      auth_(std::make_unique<AuthState>(bundle.facilities.get<engine::Preferences>(),
                                        bundle.facilities.get<engine::SecureStorage>(), config::apiBaseUrl())) {
    setWindowTitle(QStringLiteral("Veltrane Studio"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    StudioTheme::apply(*this);
    gate_ = new Gate(*auth_, std::move(bundle), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate_);
    auth_->bootstrap();
    // The handler holds a guarded pointer, so a willClose that comes after the gate is deleted
    // still answers success without touching it.
    QPointer<Gate> gate(gate_);
    engine::MethodChannel(messenger_, QString::fromLatin1(engine::kAppLifecycleChannel))
        .setMethodCallHandler([gate](const engine::codec::MethodCall& call, std::shared_ptr<engine::MethodResult> result) {
            if (call.method == "willClose")
                windDown(gate, result);
            else
                result->notImplemented();
        });
}

VeltraneStudioApp::~VeltraneStudioApp() {
    messenger_.removeHandler(QString::fromLatin1(engine::kAppLifecycleChannel));
    // Screens hold the session by reference: they go first.
    delete gate_;
}
