#pragma once

#include "Models/EditState.h"
#include "Models/ImageFormat.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class AppController;
class CanvasSettings;
class ImageDocument;
class QTimer;

// The export settings of one image without their widgets: the format, the
// typed output width and size limit (in KB, 1 KB = 1000 bytes), the message
// about a wrong entry, the result line and the preview switch. Every accepted
// entry is committed to the image as one new edit, a run of typing as one;
// the fields follow edits made elsewhere (undo, turns, a smaller export).
// Typed numbers are read strictly: a sign and ASCII digits, nothing else.
class ExportFormModel final : public QObject {
    Q_OBJECT

public:
    enum class SizeChoice { original, half };
    enum class LimitPreset { none, kb500, mb1 };

    // How long typing rests before what was typed reaches the image.
    static constexpr std::chrono::milliseconds typingPause {300};

    // `preview` is the editor's settings whose export preview the form
    // switches; null where the form offers no preview.
    ExportFormModel(std::shared_ptr<ImageDocument> document, AppController& app, CanvasSettings* preview,
                    QObject* parent = nullptr);
    // What was typed and not yet committed is committed; nothing invalid
    // ever was, so the image is ready again once its form has gone.
    ~ExportFormModel() override;

    // The form shows: the fields are filled from the image, and the width
    // field asks for the focus on the next turn when the controller wants it.
    void appear();

    const QString& widthText() const { return widthText_; }
    const QString& limitText() const { return limitText_; }
    // A text set by the form itself (a menu, the image's own values): its
    // rule runs and commits at once.
    void setWidthText(const QString& text);
    void setLimitText(const QString& text);
    // A text typed by the user: its rule checks it at once, but the image
    // gets it only when typing pauses, on Return or when the field is left,
    // and one run of typing in a field is one undo step.
    void typeWidth(const QString& text);
    void typeLimit(const QString& text);
    // Return in the width field.
    void applyWidth();
    // Return in a field, or the field left: what was typed is committed now and the run of typing ends.
    void finishTyping();
    // Undo and redo with a field's keys or the menu: what was typed is
    // committed first, as a step of its own, and then the image steps, so
    // the fields, the toolbar and the menu share the image's one history.
    // A wrong entry, which the image never took, is what undo takes back first.
    void undo();
    void redo();
    // Typed text waits for the pause before it reaches the image.
    bool commitPending() const { return pending_.has_value(); }
    void setTypingPause(std::chrono::milliseconds pause);
    // The message about a wrong entry; empty when there is none.
    const QString& validation() const { return validation_; }

    void chooseFormat(ImageFormat format);
    void chooseSize(SizeChoice choice);
    void choosePreset(LimitPreset preset);
    // The fields as the image has them.
    void syncFields();
    // Publishes the message of the fields as they stand to the image.
    void validateInputs();
    // Renders again, narrower until the limit is met.
    void shrinkFurther();
    void togglePreview();

    // The width of the cropped and turned source, in whole pixels.
    int orientedWidth() const;

    // What the form shows besides its fields.
    struct Display {
        ImageFormat format = ImageFormat::png;
        QString sizeMenuTitle;
        QString presetTitle;
        std::optional<QString> resultLine;  // size and bytes of the finished export
        bool resultStale = false;           // the fields say something else than that export
        bool computing = false;             // an export runs
        std::optional<QString> exportError;
        bool canShrinkFurther = false;      // an export error with a limit set
        bool jpegNote = false;              // JPEG would lose transparency
        bool previewShown = false;
        bool previewOn = false;
        bool previewEnabled = false;
        QString widthError;                 // what is wrong with each field; empty when nothing
        QString limitError;

        bool operator==(const Display&) const = default;
    };
    Display display() const;

signals:
    // A field, the message or what the form shows changed.
    void changed();
    // The width field should take the keyboard focus.
    void widthFocusRequested();

private:
    enum class Field { width, limit };
    enum class Commit { now, afterPause };

    void enter(Field field, const QString& text, Commit when);
    // The width rule or the limit rule: checks the text, commits it or waits for the pause, then validates.
    void fieldRule(Field field, Commit when);
    // The image's edit with the field's text applied; none when the text is not accepted.
    std::optional<EditState> stateWith(Field field) const;
    void commitTyped(Field field);
    void awaitPause(Field field);
    void cancelPending(Field field);
    void setValidation(const QString& message);
    void documentChanged();
    std::optional<qint64> acceptedWidth() const;
    QString widthError() const;
    QString limitError() const;

    std::shared_ptr<ImageDocument> document_;
    QPointer<QObject> appAlive_;
    AppController* app_;
    QPointer<CanvasSettings> preview_;
    QString widthText_;
    QString limitText_;
    QString validation_;
    int followedWidth_ = 0;
    int followedRotation_ = 0;
    std::optional<qint64> followedLimit_;
    // The field whose typed text waits for the pause.
    std::optional<Field> pending_;
    QTimer* pause_;
    // The run of typing that holds the image's newest undo step, and the edit that step made.
    Field runField_ = Field::width;
    std::optional<EditState> runStep_;
};
