/*
 * Turns typed text and menu choices into edits of one image and follows edits made to it
 * elsewhere. Text passes through enter() to fieldRule(), which sends an accepted value to the
 * document at once or leaves it waiting for a single-shot timer; commitTyped() then adds an undo
 * step or amends the one the same run of typing made. The document's signal comes back to
 * documentChanged(), which rewrites a field only where its value differs, so the circle ends.
 * pending_ names the field that waits and runStep_ the edit that may still be amended.
 */
#include "Editor/ExportFormModel.h"

#include "App/AppController.h"
#include "Canvas/CanvasSettings.h"
#include "Document/ImageDocument.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Models/TypedInteger.h"

#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

// app_ is a plain pointer; appAlive_ watches the same object and turns null when it is destroyed,
// so it is tested before each use of app_.
ExportFormModel::ExportFormModel(std::shared_ptr<ImageDocument> document, AppController& app,
                                 CanvasSettings* preview, QObject* parent)
    : QObject(parent),
      document_(std::move(document)),
      appAlive_(&app),
      app_(&app),
      preview_(preview),
      pause_(new QTimer(this)) {
    const EditState& state = document_->state();
    // Starting from the current values makes documentChanged() react only to what differs from
    // them later.
    followedWidth_ = state.outputWidth;
    followedRotation_ = state.rotation;
    followedLimit_ = state.byteLimit;
    pause_->setSingleShot(true);
    pause_->setInterval(typingPause);
    connect(pause_, &QTimer::timeout, this, [this] {
        // pending_ is emptied before the commit, because the edit can signal back into this form,
        // where display() must no longer report text as waiting.
        if (const std::optional<Field> field = std::exchange(pending_, std::nullopt)) {
            commitTyped(*field);
            emit changed();
        }
    });
    connect(document_.get(), &ImageDocument::changed, this, &ExportFormModel::documentChanged);
    if (preview) {
        connect(preview, &CanvasSettings::changed, this, &ExportFormModel::changed);
    }
}

// Disconnecting comes first, so the commit below cannot call documentChanged() on a form that is
// being destroyed.
ExportFormModel::~ExportFormModel() {
    // A value typed just before the image was left still counts.
    disconnect(document_.get(), nullptr, this, nullptr);
    if (const std::optional<Field> field = std::exchange(pending_, std::nullopt)) {
        commitTyped(*field);
    }
    // The document is shared and may outlive the form; a message left on it would have no field in
    // which to correct it.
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
    enter(Field::width, text, Commit::now);
}

void ExportFormModel::setLimitText(const QString& text) {
    enter(Field::limit, text, Commit::now);
}

void ExportFormModel::typeWidth(const QString& text) {
    enter(Field::width, text, Commit::afterPause);
}

void ExportFormModel::typeLimit(const QString& text) {
    enter(Field::limit, text, Commit::afterPause);
}

void ExportFormModel::enter(Field field, const QString& text, Commit when) {
    QString& held = field == Field::width ? widthText_ : limitText_;
    // Equal text runs no rule and emits nothing. This ends the circle when the field and the form
    // write the same value to each other.
    if (text == held) {
        return;
    }
    held = text;
    if (when == Commit::now) {
        // Text set by the form replaces whatever was typed.
        cancelPending(field);
    }
    // Listeners see the new text here while validation_ still belongs to the old one;
    // setValidation() emits again if the message changes.
    emit changed();
    fieldRule(field, when);
}

void ExportFormModel::setTypingPause(std::chrono::milliseconds pause) {
    pause_->setInterval(pause);
}

void ExportFormModel::awaitPause(Field field) {
    // Typing moved on to the other field: what the first one holds goes in first.
    if (pending_ && *pending_ != field) {
        // With a width of 800 waiting when a limit is typed, the width is committed as a step of
        // its own. Closing its run keeps a later width entry from amending that step.
        commitTyped(*std::exchange(pending_, std::nullopt));
        runStep_.reset();
    }
    pending_ = field;
    // Starting a running timer restarts it, so each keystroke puts the commit off by a full pause.
    pause_->start();
}

void ExportFormModel::cancelPending(Field field) {
    // Only this field's wait is dropped; text waiting in the other field keeps its timer.
    if (pending_ == field) {
        pending_.reset();
        pause_->stop();
    }
}

void ExportFormModel::finishTyping() {
    pause_->stop();
    if (const std::optional<Field> field = std::exchange(pending_, std::nullopt)) {
        commitTyped(*field);
    }
    // commitTyped() may just have opened or extended a run, so the run is closed after it and the
    // next entry starts a new undo step.
    runStep_.reset();
    emit changed();
}

// Committing first gives the typed value a step to take back: with 1600 in the image and 400 still
// waiting, the commit adds 400 and the undo returns to 1600.
void ExportFormModel::undo() {
    finishTyping();
    // A wrong entry never reached the image: taking it back is the first undo.
    if (!validation_.isEmpty()) {
        syncFields();
        validateInputs();
        return;
    }
    document_->undo();
}

void ExportFormModel::redo() {
    finishTyping();
    document_->redo();
}

void ExportFormModel::applyWidth() {
    // Usually the typed width is waiting for the pause; Return does not wait.
    finishTyping();
    if (const std::optional<EditState> state = stateWith(Field::width); state && *state != document_->state()) {
        document_->change(*state);
    }
}

void ExportFormModel::setValidation(const QString& message) {
    if (message != validation_) {
        validation_ = message;
        emit changed();
    }
}

std::optional<qint64> ExportFormModel::acceptedWidth() const {
    const std::optional<qint64> width = TypedInteger::read(widthText_);
    // The upper bound is the turned and cropped width, so the output is never enlarged. With 1200
    // available, 1 and 1200 pass while 0 and 1201 do not.
    if (!width || *width < 1 || *width > orientedWidth()) {
        return std::nullopt;
    }
    return width;
}

QString ExportFormModel::widthError() const {
    return acceptedWidth() ? QString()
                           : VorLocalization::text(u"请输入 1–%1$@ 的整数宽度。"_s, {QString::number(orientedWidth())});
}

QString ExportFormModel::limitError() const {
    return TypedInteger::readLimit(limitText_).accepted ? QString()
                                                        : VorLocalization::text(u"文件上限需为 1–100000 KB 的整数。"_s);
}

std::optional<EditState> ExportFormModel::stateWith(Field field) const {
    EditState state = document_->state();
    if (field == Field::width) {
        const std::optional<qint64> width = acceptedWidth();
        if (!width) {
            return std::nullopt;
        }
        // The scale is taken against the cropped and turned width, which the output can never pass.
        const int limit = orientedWidth();
        const int committed = int(std::min<qint64>(*width, limit));
        // Returning the state untouched leaves outputScale exactly as it was, so the result
        // compares equal to the document's and callers make no edit.
        if (committed == state.outputWidth) {
            return state;
        }
        state.outputWidth = committed;
        // An accepted width is at least 1 and at most limit, so the divisor is never zero. Typing
        // 400 for a width of 1600 gives a scale of 0.25.
        state.outputScale = double(committed) / double(limit);
        return state;
    }
    const TypedInteger::Limit limit = TypedInteger::readLimit(limitText_);
    if (!limit.accepted) {
        return std::nullopt;
    }
    state.byteLimit = limit.bytes;
    return state;
}

void ExportFormModel::commitTyped(Field field) {
    const std::optional<EditState> state = stateWith(field);
    if (!state || *state == document_->state()) {
        return;
    }
    // The step may be amended only if this field's run made it and the image still stands exactly
    // there. Typing 8, 80 and 800 with pauses makes one change and two amendments, and a single
    // undo goes back to the width before the 8.
    const bool ownStep = runStep_ && runField_ == field && *runStep_ == document_->state() &&
                         !document_->undoStates().empty();
    // Typed back to where the run began, the run holds no step any more.
    const bool backToStart = ownStep && document_->undoStates().back() == *state;
    runField_ = field;
    // Set before the document is touched, so that documentChanged(), when the edit signals back,
    // finds the run equal to the new state and leaves it open.
    runStep_ = backToStart ? std::nullopt : state;
    if (ownStep) {
        document_->amend(*state);
    } else {
        document_->change(*state);
    }
}

void ExportFormModel::fieldRule(Field field, Commit when) {
    if (const std::optional<EditState> state = stateWith(field); state && *state != document_->state()) {
        if (when == Commit::now) {
            document_->change(*state);
        } else {
            awaitPause(field);
        }
    } else {
        // An entry that is rejected or equals the image also withdraws the one before it: with
        // 1600 in the image, 160 waits, and typing the last 0 cancels that wait.
        cancelPending(field);
    }
    // The check does not wait for the pause, so a wrong entry is reported with the keystroke that
    // made it.
    validateInputs();
}

void ExportFormModel::validateInputs() {
    // The width is tested first, so when both fields are wrong only its message shows.
    QString message = widthError();
    if (message.isEmpty()) {
        message = limitError();
    }
    setValidation(message);
    document_->advanceExpiration();
    document_->setInputError(message.isEmpty() ? std::nullopt : std::optional(message));
}

void ExportFormModel::syncFields() {
    const EditState& state = document_->state();
    setWidthText(QString::number(state.outputWidth));
    // Stored bytes go back to units of 1000: 500000 shows as 500, and no limit as an empty field.
    setLimitText(state.byteLimit ? QString::number(*state.byteLimit / 1000) : QString());
}

void ExportFormModel::chooseFormat(ImageFormat format) {
    EditState state = document_->state();
    state.format = format;
    document_->change(state);
}

void ExportFormModel::chooseSize(SizeChoice choice) {
    const int width = orientedWidth();
    // Goes through the width field, so the usual rule checks and commits it. Half rounds down,
    // 1601 to 800, and a width of 1 stays 1 instead of becoming 0.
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
    // The same error and limit conditions as display() uses for canShrinkFurther, plus a
    // controller that still exists.
    if (appAlive_ && document_->exportError() && document_->state().byteLimit) {
        app_->exportDocument(document_, true);
    }
}

void ExportFormModel::togglePreview() {
    // Switching the preview on needs a ready document; switching it off is possible at any time.
    if (preview_ && (document_->ready() || preview_->exportPreview())) {
        preview_->setExportPreview(!preview_->exportPreview());
    }
}

void ExportFormModel::documentChanged() {
    // An edit made elsewhere (undo, a turn) ends the run of typing.
    if (runStep_ && *runStep_ != document_->state()) {
        runStep_.reset();
    }
    // Each rule may commit again, so every value is read afresh.
    if (const int width = document_->state().outputWidth; width != followedWidth_) {
        // Recorded before the field is written, because that write can commit and bring control
        // back here; the inner call must not see the same change again.
        followedWidth_ = width;
        // A typed "0800" stays while the width is 800.
        if (TypedInteger::read(widthText_) != qint64(width)) {
            setWidthText(QString::number(width));
        }
    }
    if (const int rotation = document_->state().rotation; rotation != followedRotation_) {
        followedRotation_ = rotation;
        syncFields();
        // syncFields() runs no rule for text that is already right, yet a turn can change the
        // allowed width, so the check is repeated. A full 1600 × 900 image turned by a quarter
        // allows only 900.
        validateInputs();
    }
    if (const std::optional<qint64> limit = document_->state().byteLimit; limit != followedLimit_) {
        followedLimit_ = limit;
        // What the field holds, in bytes; a number too large for that never
        // equals a limit, so the field then shows the new one.
        std::optional<qint64> shown = qint64(0);
        // Text that is not a number leaves shown at 0, the value that also stands for no limit. So
        // when the limit is removed, a wrong entry stays in the field for the user to correct.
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
    // A result is offered only when no export runs and none has failed, so the line never stands
    // beside the spinner or an error.
    if (result && !display.computing && !display.exportError) {
        display.resultLine = u"%1 × %2 px · %3"_s.arg(result->width).arg(result->height).arg(
            ImageFailure::bytes(result->byteCount()));
        // Typed text that is wrong or not yet committed is not what this export shows.
        display.resultStale = !validation_.isEmpty() || pending_.has_value();
    }
    display.canShrinkFurther = display.exportError.has_value() && state.byteLimit.has_value();
    display.jpegNote = document_->asset().hasAlpha && state.format == ImageFormat::jpeg;
    display.previewShown = !preview_.isNull();
    display.previewOn = preview_ && preview_->exportPreview();
    // Matches the condition in togglePreview(), so the button is enabled exactly when a click
    // would have an effect.
    display.previewEnabled = display.previewShown && (document_->ready() || display.previewOn);
    display.widthError = widthError();
    display.limitError = limitError();
    return display;
}
