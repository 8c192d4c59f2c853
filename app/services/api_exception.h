#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// A service failure the client recognised: `message` is a finished sentence
// for the operator, shown as it stands.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return message_; }
    std::optional<int> statusCode() const { return statusCode_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::optional<int> statusCode_;
    std::string what_;
};

// A failure of the HTTP stack that the client does not translate, passed on
// with the stack's own words.
class HttpClientError : public std::exception {
public:
    explicit HttpClientError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

// Body bytes that are not valid in the charset used for them.
class CharsetError : public std::exception {
public:
    explicit CharsetError(QString charset);
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};
