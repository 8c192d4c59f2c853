#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The console's one line of feedback: the error, when one is held, is shown
// instead of the status.
class StatusLine : public QObject {
    Q_OBJECT
public:
    struct Fields {
        std::optional<QString> error;
        QString status = QStringLiteral("Loading mixer…");
        bool operator==(const Fields&) const = default;
    };

    using QObject::QObject;

    const Fields& fields() const { return f_; }
    const std::optional<QString>& error() const { return f_.error; }
    const QString& status() const { return f_.status; }

    void setStatus(QString status);
    void setError(std::optional<QString> error);
    // Success: the error goes, the status says what happened.
    void say(QString status);
    void set(std::optional<QString> error, QString status);

signals:
    void changed();

private:
    void apply(Fields next);
    Fields f_;
};
