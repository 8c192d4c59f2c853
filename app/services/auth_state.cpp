/*
 * Keeps one sign-in session in step across three places: the ApiClient it owns, a token held in
 * secure storage, and a stream uuid held in preferences. bootstrap reads both stored values,
 * checks the token with me(), and sets ready whether or not that worked. login stores a new token,
 * while logout and the client's unauthorized hook wipe it. Each change that screens see ends with
 * changed.
 */
#include "app/services/auth_state.h"

#include "app/models/failure.h"
#include "engine/facilities/preferences.h"
#include "engine/facilities/secure_storage.h"

namespace {
const QString kSessionExpired = QStringLiteral("Session expired. Sign in again.");
}

AuthState::AuthState(std::shared_ptr<engine::Preferences> preferences,
                     std::shared_ptr<engine::SecureStorage> secureStorage, QString baseUrl,
                     QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      secureStorage_(std::move(secureStorage)),
      api_(std::make_unique<ApiClient>(std::move(baseUrl))) {
    // api_ is owned by this object, so the hook that captures this cannot outlive it.
    api_->onUnauthorized = [this]() { return handleUnauthorized(); };
}

QCoro::Task<> AuthState::forgetStoredToken() {
    if (!secureStorage_) co_return;
    try {
        co_await secureStorage_->remove(kTokenKey);
    } catch (...) {
        // A keyring that cannot be reached holds nothing we could remove.
    }
}

QCoro::Task<> AuthState::bootstrap() {
    // The failure is kept here rather than handled inside the catch, because the cleanup below
    // awaits and co_await is not allowed inside a catch handler.
    std::exception_ptr failure;
    try {
        if (!preferences_) throw AppException(QStringLiteral("No preferences store."));
        if (!secureStorage_) throw AppException(QStringLiteral("No secure storage."));
        streamUuid_ = preferences_->getString(kStreamKey);
        std::optional<QString> stored = co_await secureStorage_->read(kTokenKey);
        // An absent or empty stored token leaves nobody signed in and sets no error.
        if (stored && !stored->isEmpty()) {
            api_->token = *stored;
            user_ = co_await api_->me();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await forgetStoredToken();
        api_->token.reset();
        user_.reset();
        try {
            // A 401 from me() reads as an expired session, and other service failures show their
            // own sentence. Any other failure still clears the session but leaves no error text.
            std::rethrow_exception(failure);
        } catch (const ApiException& e) {
            error_ = e.statusCode() == 401 ? kSessionExpired : e.message();
        } catch (...) {
        }
    }
    // Set on every path, so screens waiting on ready leave their loading state even after a
    // failure.
    ready_ = true;
    emit changed();
}

QCoro::Task<> AuthState::login(QString email, QString password) {
    // The old error is cleared and announced before the request, so a stale message does not stay
    // up while signing in.
    error_.reset();
    emit changed();
    std::optional<LoginResult> result;
    try {
        result.emplace(co_await api_->login(email, password));
    } catch (const ApiException& e) {
        error_ = e.message();
        emit changed();
        // Only service failures set error_, and each failure is rethrown to the caller.
        throw;
    }
    // The token is written before user_ is set, so a failed write leaves nobody signed in here.
    if (!secureStorage_) throw AppException(QStringLiteral("No secure storage."));
    co_await secureStorage_->write(kTokenKey, result->token);
    user_ = result->user;
    emit changed();
}

QCoro::Task<> AuthState::logout() {
    try {
        co_await api_->logout();
    } catch (...) {
        // Signing out ends the session on this desk whatever the service heard.
        api_->token.reset();
    }
    co_await forgetStoredToken();
    user_.reset();
    error_.reset();
    emit changed();
}

QCoro::Task<> AuthState::rememberStreamUuid(QString uuid) {
    // An empty uuid is kept as an empty string, not as none, and it removes the stored key instead
    // of saving empty text.
    streamUuid_ = uuid;
    if (!preferences_) co_return;
    if (uuid.isEmpty()) preferences_->remove(kStreamKey);
    else preferences_->setString(kStreamKey, uuid);
}

QCoro::Task<> AuthState::handleUnauthorized() {
    co_await forgetStoredToken();
    api_->token.reset();
    // Only a session that had a user turns into the expired message. A 401 with nobody signed in
    // changes nothing that screens see.
    if (user_) {
        user_.reset();
        error_ = kSessionExpired;
        emit changed();
    }
}
