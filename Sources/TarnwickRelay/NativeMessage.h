#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// One message of the browser extension, decoded from a frame's JSON object.
struct NativeMessage {
    QString type;
    std::optional<QString> requestID;
    std::optional<std::int64_t> index;
    std::optional<std::int64_t> totalBytes;
    std::optional<QString> data;
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    std::optional<QString> error;

    bool operator==(const NativeMessage&) const = default;

    // Nothing when the payload is not one JSON object, `type` is missing or
    // not a string, or a known key holds the wrong kind of value (a number
    // that is not whole or does not fit 64 bits counts as wrong). Unknown
    // keys are ignored and null counts as absent.
    static std::optional<NativeMessage> decode(const QByteArray& payload);

    // Who sent a payload that does not decode: its `type` and `requestID`
    // when the payload is one JSON object holding both as text, read with
    // each byte that is not UTF-8 and each unpaired surrogate taken as
    // U+FFFD, however deep its other values nest and however large its
    // numbers. Nothing otherwise.
    struct Sender {
        QString type;
        QString requestID;
        bool operator==(const Sender&) const = default;
    };
    static std::optional<Sender> sender(const QByteArray& payload);
};
