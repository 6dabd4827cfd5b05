#pragma once

#include <QString>

#include <stdexcept>

// A value cannot be written as JSON that reads back (a number that is not
// finite would be written as null and make the whole record unreadable).
class JsonEncodingError : public std::runtime_error {
public:
    explicit JsonEncodingError(const QString& message);

    QString message() const { return message_; }

private:
    QString message_;
};
