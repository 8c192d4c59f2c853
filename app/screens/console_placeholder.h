#pragma once

#include <QWidget>

class AuthState;

// What a signed-in creator sees until the console exists: who is signed in,
// and a way out.
class ConsolePlaceholder : public QWidget {
    Q_OBJECT
public:
    ConsolePlaceholder(AuthState& auth, QWidget* parent = nullptr);
};
