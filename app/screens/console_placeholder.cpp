/*
 * Shows the signed-in user's name, empty when there is no user, above a Sign out button, both
 * centred in a column between stretches.
 */
#include "app/screens/console_placeholder.h"

#include "app/services/auth_state.h"
#include "app/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConsolePlaceholder::ConsolePlaceholder(AuthState& auth, QWidget* parent) : QWidget(parent) {
    auto* name = StudioTheme::label(auth.user() ? auth.user()->name() : QString(),
                                    StudioTheme::typeface(28, QFont::ExtraBold), StudioTheme::text, this);
    auto* signOut = new QPushButton(QStringLiteral("Sign out"), this);
    signOut->setProperty("filled", true);
    signOut->setFixedWidth(220);
    // The button disables itself before calling logout, so later clicks cannot call logout a
    // second time.
    connect(signOut, &QPushButton::clicked, this, [&auth, signOut] {
        signOut->setEnabled(false);
        auth.logout();
    });
    auto* column = new QVBoxLayout(this);
    column->addStretch();
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch();
}
