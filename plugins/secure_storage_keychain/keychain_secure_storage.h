#pragma once

#include "engine/facilities/secure_storage.h"

// Secrets in the desktop's keyring (the Secret Service on Linux). There is no
// plaintext fallback: without a keyring, every call fails.
class KeychainSecureStorage : public engine::SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("VeltraneStudio"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};
