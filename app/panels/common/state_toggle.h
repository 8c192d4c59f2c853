#pragma once

#include <QAbstractButton>

// A checkable button that shows a state kept elsewhere: it is checked only
// through showChecked(). A person's click, Space on the keyboard and an
// assistive tool's "Toggle" all ask for the change the same way, through
// clicked(), and the state decides.
class StateToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit StateToggle(QWidget* parent = nullptr);

protected:
    void showChecked(bool on);
    void nextCheckState() override {}
    void checkStateSet() override;

private:
    bool showing_ = false;
};
