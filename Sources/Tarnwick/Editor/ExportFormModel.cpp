#include "Editor/ExportFormModel.h"

#include "App/AppController.h"
#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Models/TypedInteger.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

ExportFormModel::ExportFormModel(std::shared_ptr<ImageDocument> document, AppController& app,
                                 CanvasSettings* preview, QObject* parent)
    : QObject(parent),
      document_(std::move(document)),
      appAlive_(&app),
      app_(&app),
      preview_(preview) {
    const EditState& state = document_->state();
    followedWidth_ = state.outputWidth;
    followedRotation_ = state.rotation;
    followedLimit_ = state.byteLimit;
    connect(document_.get(), &ImageDocument::changed, this, &ExportFormModel::documentChanged);
    if (preview) {
        connect(preview, &CanvasSettings::changed, this, &ExportFormModel::changed);
    }
}

ExportFormModel::~ExportFormModel() {
    document_->setInputError(std::nullopt);
}

void ExportFormModel::appear() {
    syncFields();
    if (appAlive_ && app_->exportFocusID == document_->id()) {
        // Bound to this form: an image switched within the turn takes the request with it.
        QTimer::singleShot(0, this, [this] {
            emit widthFocusRequested();
            if (appAlive_) {
                app_->setExportFocusID(std::nullopt);
            }
        });
    }
}

int ExportFormModel::orientedWidth() const {
    return document_->state().orientedSourceSize(document_->asset().width, document_->asset().height).width;
}

void ExportFormModel::setWidthText(const QString& text) {
    if (text == widthText_) {
        return;
    }
    widthText_ = text;
    emit changed();
    widthRule();
}

void ExportFormModel::setLimitText(const QString& text) {
    if (text == limitText_) {
        return;
    }
    limitText_ = text;
    emit changed();
    limitRule();
}

void ExportFormModel::setValidation(const QString& message) {
    if (message != validation_) {
        validation_ = message;
        emit changed();
    }
}

std::optional<qint64> ExportFormModel::acceptedWidth() const {
    const std::optional<qint64> width = TypedInteger::read(widthText_);
    if (!width || *width < 1 || *width > orientedWidth()) {
        return std::nullopt;
    }
    return width;
}

void ExportFormModel::commitWidth(qint64 width) {
    const int limit = orientedWidth();
    const int committed = int(std::min<qint64>(width, limit));
    EditState state = document_->state();
    state.outputWidth = committed;
    state.outputScale = double(committed) / double(limit);
    document_->change(state);
}

void ExportFormModel::widthRule() {
    if (const std::optional<qint64> width = acceptedWidth()) {
        setValidation({});
        if (*width != document_->state().outputWidth) {
            commitWidth(*width);
        }
    } else {
        setValidation(VorLocalization::text(u"请输入 1–%1$@ 的整数宽度。"_s, {QString::number(orientedWidth())}));
    }
    validateInputs();
}

void ExportFormModel::applyWidth() {
    const std::optional<qint64> width = acceptedWidth();
    if (width && *width != document_->state().outputWidth) {
        commitWidth(*width);
    }
}

void ExportFormModel::limitRule() {
    std::optional<qint64> limit;
    if (!limitText_.isEmpty()) {
        const std::optional<qint64> kilobytes = TypedInteger::read(limitText_);
        if (!kilobytes || *kilobytes < smallestLimitKB || *kilobytes > largestLimitKB) {
            setValidation(VorLocalization::text(u"文件上限需为 1–100000 KB 的整数。"_s));
            validateInputs();
            return;
        }
        limit = *kilobytes * 1000;
    }
    setValidation({});
    EditState state = document_->state();
    state.byteLimit = limit;
    document_->change(state);
    validateInputs();
}

void ExportFormModel::validateInputs() {
    QString message;
    if (acceptedWidth()) {
        const std::optional<qint64> kilobytes = TypedInteger::read(limitText_);
        const bool limitAccepted =
            limitText_.isEmpty() || (kilobytes && *kilobytes >= smallestLimitKB && *kilobytes <= largestLimitKB);
        if (!limitAccepted) {
            message = VorLocalization::text(u"文件上限需为 1–100000 KB 的整数。"_s);
        }
    } else {
        message = VorLocalization::text(u"请输入 1–%1$@ 的整数宽度。"_s, {QString::number(orientedWidth())});
    }
    setValidation(message);
    document_->advanceExpiration();
    document_->setInputError(message.isEmpty() ? std::nullopt : std::optional(message));
}

void ExportFormModel::syncFields() {
    const EditState& state = document_->state();
    setWidthText(QString::number(state.outputWidth));
    setLimitText(state.byteLimit ? QString::number(*state.byteLimit / 1000) : QString());
}

void ExportFormModel::chooseFormat(ImageFormat format) {
    EditState state = document_->state();
    state.format = format;
    document_->change(state);
}

void ExportFormModel::chooseSize(SizeChoice choice) {
    const int width = orientedWidth();
    setWidthText(QString::number(choice == SizeChoice::original ? width : std::max(width / 2, 1)));
}

void ExportFormModel::choosePreset(LimitPreset preset) {
    switch (preset) {
    case LimitPreset::none:
        setLimitText({});
        break;
    case LimitPreset::kb500:
        setLimitText(u"500"_s);
        break;
    case LimitPreset::mb1:
        setLimitText(u"1000"_s);
        break;
    }
}

void ExportFormModel::shrinkFurther() {
    if (appAlive_ && document_->exportError() && document_->state().byteLimit) {
        app_->exportDocument(document_, true);
    }
}

void ExportFormModel::togglePreview() {
    if (preview_ && (document_->ready() || preview_->exportPreview())) {
        preview_->setExportPreview(!preview_->exportPreview());
    }
}

void ExportFormModel::documentChanged() {
    // Each rule may commit again, so every value is read afresh.
    if (const int width = document_->state().outputWidth; width != followedWidth_) {
        followedWidth_ = width;
        // A typed "0800" stays while the width is 800.
        if (TypedInteger::read(widthText_) != qint64(width)) {
            setWidthText(QString::number(width));
        }
    }
    if (const int rotation = document_->state().rotation; rotation != followedRotation_) {
        followedRotation_ = rotation;
        syncFields();
        validateInputs();
    }
    if (const std::optional<qint64> limit = document_->state().byteLimit; limit != followedLimit_) {
        followedLimit_ = limit;
        // What the field holds, in bytes; a number too large for that never
        // equals a limit, so the field then shows the new one.
        std::optional<qint64> shown = qint64(0);
        if (const std::optional<qint64> kilobytes = TypedInteger::read(limitText_)) {
            qint64 bytes = 0;
            shown = __builtin_mul_overflow(*kilobytes, qint64(1000), &bytes) ? std::nullopt : std::optional(bytes);
        }
        if (!limit) {
            if (shown != qint64(0)) {
                setLimitText({});
            }
        } else if (shown != limit) {
            setLimitText(QString::number(*limit / 1000));
        }
    }
    emit changed();
}

ExportFormModel::Display ExportFormModel::display() const {
    const EditState& state = document_->state();
    Display display;
    display.format = state.format;
    display.sizeMenuTitle =
        state.outputWidth == orientedWidth() ? VorLocalization::text(u"原始 100%"_s) : VorLocalization::text(u"尺寸"_s);
    display.presetTitle =
        state.byteLimit ? QString::number(*state.byteLimit / 1000) + u" KB"_s : VorLocalization::text(u"不限"_s);
    const std::optional<ExportResult>& result = document_->result();
    display.computing = document_->computing();
    display.exportError = document_->exportError();
    if (result && !display.computing && !display.exportError) {
        display.resultLine = u"%1 × %2 px · %3"_s.arg(result->width).arg(result->height).arg(
            ImageFailure::bytes(result->data.size()));
    }
    display.canShrinkFurther = display.exportError.has_value() && state.byteLimit.has_value();
    display.jpegNote = document_->asset().hasAlpha && state.format == ImageFormat::jpeg;
    display.previewShown = !preview_.isNull();
    display.previewOn = preview_ && preview_->exportPreview();
    display.previewEnabled = display.previewShown && (document_->ready() || display.previewOn);
    return display;
}
