#pragma once

#include "engine/facilities/share.h"

// Sharing on a desktop without a share sheet: the text goes to the clipboard.
class ClipboardShare : public engine::Share {
public:
    void setClipboardText(const QString& text) override;
    QCoro::Task<> shareText(QString text) override;
};
