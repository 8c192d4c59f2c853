#include "app/screens/gate.h"

#include "app/screens/console_screen.h"
#include "app/screens/login_screen.h"
#include "app/screens/waiting_view.h"
#include "app/services/auth_state.h"

#include <QLineEdit>
#include <QStackedLayout>

Gate::Gate(AuthState& auth, AppBundle bundle, QWidget* parent)
    : QWidget(parent), auth_(auth), bundle_(std::move(bundle)), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    connect(&auth_, &AuthState::changed, this, &Gate::rebuild);
    rebuild();
}

void Gate::rebuild() {
    const View wanted = !auth_.ready() ? View::Waiting : !auth_.user() ? View::SignIn : View::Console;
    // A notification that leaves the same view keeps its widget, and with it
    // what the operator typed.
    if (wanted == shown_) return;
    shown_ = wanted;
    QWidget* next = nullptr;
    switch (wanted) {
        case View::Waiting: next = new WaitingView(this); break;
        case View::SignIn: next = new LoginScreen(auth_, bundle_.assetFolder, this); break;
        case View::Console: next = new ConsoleScreen(auth_, bundle_, this); break;
        case View::None: return;
    }
    stack_->addWidget(next);
    stack_->setCurrentWidget(next);
    if (current_) {
        stack_->removeWidget(current_);
        // Later: the old screen may be the one whose signal brought us here.
        current_->deleteLater();
    }
    current_ = next;
    if (auto* login = qobject_cast<LoginScreen*>(next)) login->emailField()->setFocus();
}
