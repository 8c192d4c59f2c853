/*
 * Opens web addresses and local folders through one opener function, which is the desktop's by
 * default or one injected by tests; both coroutines finish without suspending.
 */
#include "plugins/url_launcher_desktop/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

DesktopUrlLauncher::DesktopUrlLauncher(Opener open)
    : open_(open ? std::move(open) : Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })) {}

QCoro::Task<bool> DesktopUrlLauncher::launch(QString url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Without a host, addresses such as file: or mailto: are refused as well, even apart from
    // their scheme.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return false;
    co_return open_(parsed);
}

QCoro::Task<bool> DesktopUrlLauncher::openFolder(QString path) {
    const QFileInfo folder(path);
    if (path.isEmpty() || !folder.isDir()) co_return false;
    // Symbolic links are resolved before the folder is handed on.
    co_return open_(QUrl::fromLocalFile(folder.canonicalFilePath()));
}
