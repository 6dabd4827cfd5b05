#pragma once

#include "Image/ExportResult.h"

#include <QString>
#include <QUuid>

// One finished batch copy: the input's identifier, the copy's file name and
// the rendered result.
class BatchOutput {
public:
    BatchOutput(QUuid id, QString name, ExportResult result)
        : id_(id), name_(std::move(name)), result_(std::move(result)) {}

    const QUuid& id() const { return id_; }
    const QString& name() const { return name_; }
    const ExportResult& result() const { return result_; }

private:
    QUuid id_;
    QString name_;
    ExportResult result_;
};
