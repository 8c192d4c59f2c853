#pragma once

#include <QComboBox>

// A drop-down in the console's dark style: a framed field with a chevron of
// its own, drawn in the text colour (the platform's arrow button would be
// drawn in the theme's accent).
class Dropdown : public QComboBox {
    Q_OBJECT
public:
    explicit Dropdown(QWidget* parent = nullptr);
    // Style sheet rules for the field (`QComboBox { ... }` and the like), to
    // which the room for the chevron is added.
    void setFieldStyle(const QString& rules);

protected:
    void paintEvent(QPaintEvent* event) override;
};
