#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// One place on the console that the studio tour can point at: a label, and
// the control it is attached to now (nothing when that control is not built).
class TourKey {
public:
    explicit TourKey(QString label) : label_(std::move(label)) {}
    TourKey(const TourKey&) = delete;
    TourKey& operator=(const TourKey&) = delete;

    const QString& label() const { return label_; }
    // The control is remembered until it is destroyed or another takes its
    // place; it also carries the label as its "tourAnchor" property.
    void attach(QObject* control);
    QObject* control() const { return control_.data(); }

private:
    QString label_;
    QPointer<QObject> control_;
};

// The eleven places on one console that the studio tour can point at. The
// console screen owns them and attaches each to its control as it builds it.
struct StudioTourTargets {
    TourKey liveAdvance{QStringLiteral("tour-liveAdvance")};
    TourKey broadcast{QStringLiteral("tour-broadcast")};
    TourKey recording{QStringLiteral("tour-recording")};
    TourKey mic{QStringLiteral("tour-mic")};
    TourKey playlist{QStringLiteral("tour-playlist")};
    TourKey master{QStringLiteral("tour-master")};
    TourKey library{QStringLiteral("tour-library")};
    TourKey scripture{QStringLiteral("tour-scripture")};
    TourKey songs{QStringLiteral("tour-songs")};
    TourKey gallery{QStringLiteral("tour-gallery")};
    TourKey tourButton{QStringLiteral("tour-button")};
};
