#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// The real stand-in service, started from its executable on a free
// 127.0.0.1 port with a fresh data folder; stopped when this goes.
class DevServiceProcess {
public:
    static inline const QString kDemoEmail = QStringLiteral("demo@veltrane.local");
    static inline const QString kDemoPassword = QStringLiteral("studio-demo");

    DevServiceProcess();
    ~DevServiceProcess();

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString baseUrl() const;  // ".../api/v1"
    QString origin() const;

private:
    QTemporaryDir data_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace testsupport
