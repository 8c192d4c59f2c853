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
    // Shows a local folder in the desktop's file manager. False when the path
    // is not an existing folder (a file is never opened) or nothing could.
    virtual QCoro::Task<bool> openFolder(QString path) = 0;
};

}  // namespace engine
