#pragma once

#include "engine/facilities/url_launcher.h"

#include <QUrl>
#include <functional>

// Opens web addresses with the desktop's default browser. Only http and
// https are opened: an address from the service never starts anything else.
class DesktopUrlLauncher : public engine::UrlLauncher {
public:
    using Opener = std::function<bool(const QUrl&)>;
    // Tests hand in an opener of their own; the default is the desktop's.
    explicit DesktopUrlLauncher(Opener open = {});
    QCoro::Task<bool> launch(QString url) override;

private:
    Opener open_;
};
