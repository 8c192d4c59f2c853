#include "app/veltrane_studio_app.h"

#include "app/config.h"
#include "app/screens/gate.h"
#include "app/services/auth_state.h"
#include "app/theme.h"
#include "engine/facilities.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/secure_storage.h"

#include <QLocale>
#include <QVBoxLayout>

VeltraneStudioApp::VeltraneStudioApp(engine::Facilities& facilities, QString assetFolder, QWidget* parent)
    : QWidget(parent),
      auth_(std::make_unique<AuthState>(facilities.get<engine::Preferences>(),
                                        facilities.get<engine::SecureStorage>(), config::apiBaseUrl())) {
    setWindowTitle(QStringLiteral("Veltrane Studio"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    StudioTheme::apply(*this);
    gate_ = new Gate(*auth_, std::move(assetFolder), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gate_);
    auth_->bootstrap();
}

VeltraneStudioApp::~VeltraneStudioApp() {
    // Screens hold the session by reference: they go first.
    delete gate_;
}
