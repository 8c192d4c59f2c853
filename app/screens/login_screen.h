/*
 * Declares the sign-in widget. Its accessors expose the fields, the button and the error label,
 * and submit is a coroutine that can also be started directly.
 */
#pragma once

#include <QCoroTask>
#include <QWidget>

#include <optional>

class AuthState;
class QLabel;
class QLineEdit;
class QPushButton;

// The sign-in form. Enter in either field or the button submits.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    LoginScreen(AuthState& auth, const QString& assetFolder, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return email_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* submitButton() const { return button_; }
    QLabel* errorLabel() const { return error_; }

    QCoro::Task<> submit();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void refresh();

    AuthState& auth_;
    QWidget* card_;
    QLineEdit* email_;
    QLineEdit* password_;
    QPushButton* button_;
    QLabel* error_;
    // True from the start of submit until the awaited login returns; it disables the button and
    // blocks a second submit.
    bool submitting_ = false;
    std::optional<QString> formError_;
};
