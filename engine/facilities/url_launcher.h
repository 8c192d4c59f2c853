#pragma once

#include <QCoroTask>
#include <QString>

namespace engine {

// Opens an address with the desktop's default handler.
class UrlLauncher {
public:
    virtual ~UrlLauncher();
    // False when the address is not a web address or nothing could open it.
    virtual QCoro::Task<bool> launch(QString url) = 0;
};

}  // namespace engine
