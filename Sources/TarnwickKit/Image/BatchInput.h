#pragma once

#include "Image/ImageAsset.h"
#include "Models/EditState.h"

#include <QString>
#include <QUuid>

// One image handed to a batch job: its document, display name, loaded source
// and current edit.
class BatchInput {
public:
    BatchInput(QUuid id, QString name, ImageAsset asset, EditState state)
        : id_(id), name_(std::move(name)), asset_(std::move(asset)), state_(std::move(state)),
          originalFormat_(asset_.format) {}

    const QUuid& id() const { return id_; }
    const QString& name() const { return name_; }
    const ImageAsset& asset() const { return asset_; }
    const EditState& state() const { return state_; }
    // The format of the file the image stands for: its source's, or the one
    // it was last written in, which "keep the original format" keeps.
    ImageFormat originalFormat() const { return originalFormat_; }
    void setOriginalFormat(ImageFormat format) { originalFormat_ = format; }

private:
    QUuid id_;
    QString name_;
    ImageAsset asset_;
    EditState state_;
    ImageFormat originalFormat_;
};
