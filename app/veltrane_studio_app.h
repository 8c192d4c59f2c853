#pragma once

#include "app/screens/app_bundle.h"

#include <QWidget>

#include <memory>

namespace engine {
class Messenger;
}

class AuthState;
class Gate;

// The application object: the one session, the theme, and the gate. It also
// answers the host's request to wind down before the window closes.
class VeltraneStudioApp : public QWidget {
    Q_OBJECT
public:
    VeltraneStudioApp(AppBundle bundle, QWidget* parent = nullptr);
    ~VeltraneStudioApp() override;

    AuthState& auth() { return *auth_; }
    Gate& gate() { return *gate_; }

private:
    engine::Messenger& messenger_;
    std::unique_ptr<AuthState> auth_;
    Gate* gate_;
};
