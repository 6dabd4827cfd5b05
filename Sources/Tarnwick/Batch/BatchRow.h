#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// One open image offered to the batch.
struct BatchEntry {
    QUuid id;       // the document's
    QString name;   // its display name at the last synchronisation
    bool selected = false;

    bool operator==(const BatchEntry&) const = default;
};

// A copy the job wrote into its folder.
struct BatchResultReference {
    QUrl url;
    int width = 0;
    int height = 0;
    qint64 byteCount = 0;

    bool operator==(const BatchResultReference&) const = default;
};

// Where one input of a job stands.
struct BatchRowStatus {
    enum class Kind { success, failure, waiting, processing, cancelled };

    Kind kind = Kind::waiting;
    std::optional<BatchResultReference> result;  // success only
    QString message;                             // failure only: the user message

    static BatchRowStatus success(BatchResultReference result) { return {Kind::success, std::move(result), {}}; }
    static BatchRowStatus failure(QString message) { return {Kind::failure, std::nullopt, std::move(message)}; }
    static BatchRowStatus waiting() { return {Kind::waiting, std::nullopt, {}}; }
    static BatchRowStatus processing() { return {Kind::processing, std::nullopt, {}}; }
    static BatchRowStatus cancelled() { return {Kind::cancelled, std::nullopt, {}}; }

    bool operator==(const BatchRowStatus&) const = default;
};

// One input of the current or last job.
struct BatchRow {
    QUuid id;           // the input document's
    QString inputName;  // its name when the job started
    BatchRowStatus status;

    bool operator==(const BatchRow&) const = default;
};
