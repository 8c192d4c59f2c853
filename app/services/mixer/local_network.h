#pragma once

#include <QString>
#include <QUrl>

// What the mixer needs to know of this machine's network.
namespace localnetwork {

// The address names this machine: localhost or a loopback address.
bool onThisMachine(const QUrl& url);

// The interfaces that are up with their addresses, as one text: it changes
// when a cable is pulled or put back, a network joined or left.
QString fingerprint();

}  // namespace localnetwork
