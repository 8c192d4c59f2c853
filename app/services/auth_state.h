/*
 * Declares the app's session object. It owns the ApiClient, shares the preferences and secure
 * storage it is given, and holds the user, readiness, last error and chosen stream, each read
 * through a getter and announced by changed.
 */
#pragma once

#include "app/models/account.h"
#include "app/services/api_client.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace engine {
class Preferences;
class SecureStorage;
}  // namespace engine

// The one session of the app: who is signed in, why a session ended, and
// which stream the operator last worked on. Listeners rebuild on `changed`.
class AuthState : public QObject {
    Q_OBJECT
public:
    // Key for the token in secure storage; kStreamKey is the stream uuid's key in preferences.
    static inline const QString kTokenKey = QStringLiteral("veltrane_studio_token");
    static inline const QString kStreamKey = QStringLiteral("veltrane_studio_stream_uuid");

    AuthState(std::shared_ptr<engine::Preferences> preferences,
              std::shared_ptr<engine::SecureStorage> secureStorage, QString baseUrl,
              QObject* parent = nullptr);

    // The reference stays valid as long as this object, which owns the client.
    ApiClient& api() { return *api_; }
    const std::optional<AppUser>& user() const { return user_; }
    bool ready() const { return ready_; }
    const std::optional<QString>& error() const { return error_; }
    // None until bootstrap reads preferences. Calling rememberStreamUuid with empty text makes it
    // an empty string, not none.
    const std::optional<QString>& streamUuid() const { return streamUuid_; }

    QCoro::Task<> bootstrap();
    QCoro::Task<> login(QString email, QString password);
    QCoro::Task<> logout();
    QCoro::Task<> rememberStreamUuid(QString uuid);
    QCoro::Task<> handleUnauthorized();

signals:
    void changed();

private:
    QCoro::Task<> forgetStoredToken();

    std::shared_ptr<engine::Preferences> preferences_;
    std::shared_ptr<engine::SecureStorage> secureStorage_;
    std::unique_ptr<ApiClient> api_;
    std::optional<AppUser> user_;
    // False until bootstrap has finished, whether it signed in or failed.
    bool ready_ = false;
    std::optional<QString> error_;
    std::optional<QString> streamUuid_;
};
