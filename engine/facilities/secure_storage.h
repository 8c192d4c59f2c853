#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace engine {

// Protected per-user storage for secrets. Failures raise PlatformException;
// a key that is not stored reads as nothing, never as a failure.
class SecureStorage {
public:
    virtual ~SecureStorage();
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

}  // namespace engine
