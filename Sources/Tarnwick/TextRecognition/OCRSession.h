#pragma once

#include "Document/ChangeBatch.h"
#include "Image/CancellationError.h"
#include "Ports/TextRecognitionPort.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>

class AppController;
struct ImageAsset;
class ImageDocument;
struct EditState;
class QClipboard;
class QThreadPool;
class TextRecognitionRequest;
class TextRecognizer;
class WorkToken;

// Recognises the text of one image in its current edited form and holds the
// outcome for the recognised-text sheet. The editor owns one per view. At
// most one session works at a time: the one registered with the controller.
//
// Main thread only, except the job, which runs on queue() with copies of
// what it needs and hands its outcome back to the main thread. A job's
// outcome is taken only while its identifier is still the session's.
class OCRSession final : public QObject, public TextRecognitionPort {
    Q_OBJECT

public:
    // The recogniser is shared with running jobs, which may outlive the session.
    explicit OCRSession(std::shared_ptr<const TextRecognizer> recognizer = defaultRecognizer(),
                        QObject* parent = nullptr);
    // Cancels a running job; the image's countdown runs again.
    ~OCRSession() override;

    // What the sheet shows; changed() follows every real change.
    bool presented() const { return presented_; }
    bool loading() const { return loading_; }
    const QString& text() const { return text_; }
    // The sheet lets the user edit the text.
    void setText(const QString& text);
    const std::optional<QString>& error() const { return error_; }
    const QString& notice() const { return notice_; }
    // The last job read text that is not blank.
    bool hasEditableResult() const { return hasEditableResult_; }

    // The current job's image and application; both held weakly.
    ImageDocument* document() const override;
    AppController* app() const;
    const std::optional<QUuid>& jobID() const { return jobID_; }

    // Begins a job on the document's current edit; it becomes the
    // application's active session and cancels the one that was.
    void start(const std::shared_ptr<ImageDocument>& document, AppController& app);
    // Stops the current job, whose outcome is then dropped; with
    // clearPresentation the sheet closes and its text is cleared.
    void cancel(bool clearPresentation) override;
    // The image's revision moved on: a running job is abandoned with a message.
    void documentChanged();
    // The copy command is enabled.
    bool canCopy() const;
    // Puts the text, as edited, on the clipboard as plain text.
    void copyAll(QClipboard& clipboard);

    // The engine codes to read with: those of the wanted languages the
    // engine supports, in order. The interface language picks the one set
    // of Chinese characters (or Korean) the page is first read with beside
    // English; an English interface reads English alone. The forms of a
    // line of Chinese characters come from the page, not from this choice.
    // Empty when none is supported.
    static QStringList recognitionLanguages(const QStringList& supported, const QString& interfaceLanguage);
    // The other sets of Chinese characters, kana or Hangul the engine has, in
    // the order a line the main set reads badly is read again with them.
    static QStringList alternativeLanguages(const QStringList& supported, const QString& interfaceLanguage);

    // What a job reads of an edit: all of it at its full oriented size, so
    // the engine sees every pixel the image has, and its marks as
    // readableState keeps them.
    static EditState recognitionState(const ImageAsset& asset, EditState state);
    // The edit the engine reads: `state` without the strokes of its
    // rectangles, ellipses and arrows. A stroke across a line is no text and
    // spoils the line's reading; under it the capture's own pixels are read.
    // Text marks stay, and so do mosaics, which hide what they cover.
    static EditState readableState(EditState state);
    // A job's whole work on the calling thread: renders the readable edit,
    // reads it with the interface language's data at the capture's pixel
    // ratio, and gives its text in reading order. Throws CancellationError once
    // `cancelled` says so, TextRecognitionFailure and the recogniser's errors.
    static QString recognize(const TextRecognizer& recognizer, const ImageAsset& asset, const EditState& state,
                             const QString& interfaceLanguage, TextRecognitionRequest& request,
                             const CancellationQuery& cancelled);
    // The concurrent queue "local.tarnwick.ocr" of every session's jobs.
    static QThreadPool& queue();
    static std::shared_ptr<const TextRecognizer> defaultRecognizer();

signals:
    void changed();

private:
    struct Outcome {
        std::optional<QString> text;      // a success
        std::exception_ptr failure;       // else
    };
    struct Job;

    static Outcome run(const Job& job);
    void deliver(const Job& job, const Outcome& outcome);
    // Stops the job's work and lets the image's countdown run again.
    void stopJob();

    template <typename Value>
    void assign(Value& field, const Value& value);

    std::shared_ptr<const TextRecognizer> recognizer_;

    bool presented_ = false;
    bool loading_ = false;
    QString text_;
    std::optional<QString> error_;
    QString notice_;
    bool hasEditableResult_ = false;

    std::weak_ptr<ImageDocument> document_;
    QPointer<AppController> app_;
    std::shared_ptr<WorkToken> token_;
    std::shared_ptr<TextRecognitionRequest> request_;
    std::optional<QUuid> jobID_;

    ChangeBatch changes_ {[this] { emit changed(); }};
};
