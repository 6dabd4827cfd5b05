#pragma once

#include "Models/ImageFormat.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AppController;
class CanvasSettings;
class ImageDocument;

// The export settings of one image without their widgets: the format, the
// typed output width and size limit (in KB, 1 KB = 1000 bytes), the message
// about a wrong entry, the result line and the preview switch. Every accepted
// entry is committed to the image as one new edit; the fields follow edits
// made elsewhere (undo, turns, a smaller export). Typed numbers are read
// strictly: a sign and ASCII digits, nothing else.
class ExportFormModel final : public QObject {
    Q_OBJECT

public:
    enum class SizeChoice { original, half };
    enum class LimitPreset { none, kb500, mb1 };

    static constexpr qint64 smallestLimitKB = 1;
    static constexpr qint64 largestLimitKB = 100000;

    // `preview` is the editor's settings whose export preview the form
    // switches; null where the form offers no preview.
    ExportFormModel(std::shared_ptr<ImageDocument> document, AppController& app, CanvasSettings* preview,
                    QObject* parent = nullptr);
    // Nothing invalid was ever committed, so the image is ready again once its form has gone.
    ~ExportFormModel() override;

    // The form shows: the fields are filled from the image, and the width
    // field asks for the focus on the next turn when the controller wants it.
    void appear();

    const QString& widthText() const { return widthText_; }
    // Every change of the text runs the width rule.
    void setWidthText(const QString& text);
    // Return in the width field.
    void applyWidth();
    const QString& limitText() const { return limitText_; }
    // Every change of the text runs the limit rule.
    void setLimitText(const QString& text);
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
        bool computing = false;             // an export runs
        std::optional<QString> exportError;
        bool canShrinkFurther = false;      // an export error with a limit set
        bool jpegNote = false;              // JPEG would lose transparency
        bool previewShown = false;
        bool previewOn = false;
        bool previewEnabled = false;

        bool operator==(const Display&) const = default;
    };
    Display display() const;

signals:
    // A field, the message or what the form shows changed.
    void changed();
    // The width field should take the keyboard focus.
    void widthFocusRequested();

private:
    void widthRule();
    void limitRule();
    void commitWidth(qint64 width);
    void setValidation(const QString& message);
    void documentChanged();
    std::optional<qint64> acceptedWidth() const;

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
};
