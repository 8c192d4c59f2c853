#pragma once

#include <QProcess>
#include <QString>

namespace e2e {

// A private X display for one test run, large enough for a 1920 × 1080 window.
class XvfbDisplay {
public:
    ~XvfbDisplay();
    bool start();
    QString name() const { return name_; }
    QString error() const { return error_; }

private:
    QProcess server_;
    QString name_;
    QString error_;
};

}  // namespace e2e
