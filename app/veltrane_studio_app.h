#pragma once

#include <QWidget>

#include <memory>

class AuthState;
class Gate;

namespace engine {
class Facilities;
}

// The application object: the one session, the theme, and the gate.
class VeltraneStudioApp : public QWidget {
    Q_OBJECT
public:
    VeltraneStudioApp(engine::Facilities& facilities, QString assetFolder, QWidget* parent = nullptr);
    ~VeltraneStudioApp() override;

    AuthState& auth() { return *auth_; }
    Gate& gate() { return *gate_; }

private:
    std::unique_ptr<AuthState> auth_;
    Gate* gate_;
};
