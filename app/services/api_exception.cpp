/*
 * Each exception builds its message once and keeps a UTF-8 std::string copy, and what() returns a
 * pointer into that copy.
 */
#include "app/services/api_exception.h"

ApiException::ApiException(QString message, std::optional<int> statusCode)
    : message_(std::move(message)), statusCode_(statusCode), what_(message_.toStdString()) {}

HttpClientError::HttpClientError(QString message)
    : message_(std::move(message)), what_(message_.toStdString()) {}

CharsetError::CharsetError(QString charset)
    : what_("FormatException: the body is not valid " + charset.toStdString()) {}
