#pragma once

#include <QCoroTask>
#include <QString>

namespace engine {

// The clipboard and the platform's way of handing text to other apps. Where
// the platform has no share sheet, sharing copies the text instead.
class Share {
public:
    virtual ~Share();
    virtual void setClipboardText(const QString& text) = 0;
    virtual QCoro::Task<> shareText(QString text) = 0;
};

}  // namespace engine
