#include "app/panels/common/state_toggle.h"

StateToggle::StateToggle(QWidget* parent) : QAbstractButton(parent) { setCheckable(true); }

void StateToggle::showChecked(bool on) {
    showing_ = true;
    setChecked(on);
    showing_ = false;
}

void StateToggle::checkStateSet() {
    if (showing_) return;
    // Checked from outside, as an assistive tool's Toggle does: the state
    // shown stays until the state itself changes.
    const bool asked = isChecked();
    showChecked(!asked);
    emit clicked(asked);
}
