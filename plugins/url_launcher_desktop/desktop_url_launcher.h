#pragma once

#include "engine/facilities/url_launcher.h"

#include <QUrl>
#include <functional>

// Opens web addresses with the desktop's default browser. Only http and
// https are opened: an address from the service never starts anything else.
// Local folders open in the file manager; local files never do.
class DesktopUrlLauncher : public engine::UrlLauncher {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // Tests hand in an opener of their own; the default is the desktop's.
    explicit DesktopUrlLauncher(Opener open = {});
    QCoro::Task<bool> launch(QString url) override;
    QCoro::Task<bool> openFolder(QString path) override;

private:
    Opener open_;
};
