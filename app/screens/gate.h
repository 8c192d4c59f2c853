#pragma once

#include "app/screens/app_bundle.h"

#include <QPointer>
#include <QWidget>

class AuthState;
class QStackedLayout;

// Chooses what the window shows from the session: a waiting view until the
// start-up check has finished, then the sign-in screen or the console.
class Gate : public QWidget {
    Q_OBJECT
public:
    Gate(AuthState& auth, AppBundle bundle, QWidget* parent = nullptr);

    QWidget* current() const { return current_; }

private:
    enum class View { None, Waiting, SignIn, Console };
    void rebuild();

    AuthState& auth_;
    AppBundle bundle_;
    QStackedLayout* stack_;
    QPointer<QWidget> current_;
    View shown_ = View::None;
};
