/*
 * Answers two questions about this machine: whether a URL's host names it, and what text describes
 * each interface that is both up and running, with its addresses.
 */
#include "app/services/mixer/local_network.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace localnetwork {

bool onThisMachine(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString fingerprint() {
    QString text;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)) continue;
        text += interface.name() + QLatin1Char(':');
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            text += entry.ip().toString() + QLatin1Char(' ');
        text += QLatin1Char(';');
    }
    return text;
}

}  // namespace localnetwork
