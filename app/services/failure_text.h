#pragma once

#include <QString>

#include <exception>

// The text form a screen shows for any failure: a service failure's own
// sentence, otherwise the failure's text form ("Exception: …",
// "PlatformException(…)", or the HTTP stack's words).
QString failureText(std::exception_ptr failure);
