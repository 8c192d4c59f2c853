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

// The process-wide tour anchors, each created once on first use.
namespace StudioTourTargets {
TourKey& liveAdvance();
TourKey& broadcast();
TourKey& mic();
TourKey& playlist();
TourKey& master();
TourKey& library();
TourKey& scripture();
TourKey& songs();
TourKey& gallery();
TourKey& tourButton();
}  // namespace StudioTourTargets
