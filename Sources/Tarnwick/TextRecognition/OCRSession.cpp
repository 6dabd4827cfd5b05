#include "TextRecognition/OCRSession.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Image/CancellationError.h"
#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Models/EditState.h"
#include "Platform/WorkToken.h"
#include "TextRecognition/CapturePixelRatio.h"
#include "TextRecognition/ReadingOrder.h"
#include "TextRecognition/TesseractRecognizer.h"
#include "TextRecognition/TextRecognitionFailure.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/TextRecognizer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>

using namespace Qt::StringLiterals;

// Everything a job works with, captured on the main thread when it starts.
struct OCRSession::Job {
    QUuid id;
    std::shared_ptr<WorkToken> token;
    ImageAsset asset;
    EditState state;
    std::shared_ptr<TextRecognitionRequest> request;
    std::shared_ptr<const TextRecognizer> recognizer;
    int revision = 0;
    QString interfaceLanguage;
    QPointer<OCRSession> session;
    std::weak_ptr<ImageDocument> document;
    QPointer<AppController> app;
};

namespace {

QString staleImageText() {
    return VorLocalization::text(u"图片已变化，请重新提取文字。"_s);
}

}  // namespace

OCRSession::OCRSession(std::shared_ptr<const TextRecognizer> recognizer, QObject* parent)
    : QObject(parent), recognizer_(std::move(recognizer)) {}

OCRSession::~OCRSession() {
    stopJob();
    // The controller holds a plain pointer to its active session.
    if (app_ && app_->activeOCRSession == this) {
        app_->activeOCRSession = nullptr;
    }
}

std::shared_ptr<const TextRecognizer> OCRSession::defaultRecognizer() {
    // One for every session, so an engine loaded for one editor serves the
    // next. Never torn down: the engine's own caches are gone by the time
    // statics are destroyed, and its engines could not be ended cleanly then.
    static const auto* const shared =
        new std::shared_ptr<const TextRecognizer>(std::make_shared<TesseractRecognizer>());
    return *shared;
}

QThreadPool& OCRSession::queue() {
    // Never torn down: a job still running when the process ends is dropped,
    // not waited for, as its outcome could go nowhere.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(u"local.tarnwick.ocr"_s);
        return made;
    }();
    return *pool;
}

QStringList OCRSession::recognitionLanguages(const QStringList& supported, const QString& interfaceLanguage) {
    // One script of Chinese characters per set: with the Simplified,
    // Traditional and Japanese data loaded together the engine swaps the
    // forms they share (常规 read as 常規). The interface language picks the
    // set the page is read with first, beside Latin text; the forms of its
    // lines of Chinese characters are chosen from the page itself. English
    // reads alone: beside it, a second set reads again every word English
    // doubts (a timestamp, a path, a line of code), which doubles the time
    // of a Latin page; the lines of other scripts that English reads badly
    // are read again with their own sets all the same.
    QStringList wanted;
    if (interfaceLanguage == u"zh-Hant"_s) {
        wanted = {u"chi_tra"_s, u"eng"_s};
    } else if (interfaceLanguage == u"ja"_s) {
        wanted = {u"jpn"_s, u"eng"_s};
    } else if (interfaceLanguage == u"ko"_s) {
        wanted = {u"kor"_s, u"eng"_s};
    } else if (interfaceLanguage == u"en"_s) {
        wanted = {u"eng"_s};
    } else {
        wanted = {u"chi_sim"_s, u"eng"_s};
    }
    QStringList kept;
    for (const QString& code : wanted) {
        if (supported.contains(code)) {
            kept.append(code);
        }
    }
    return kept;
}

QStringList OCRSession::alternativeLanguages(const QStringList& supported, const QString& interfaceLanguage) {
    // Loaded only for a line the main set reads badly, so a page of the
    // interface's own script keeps the forms of that script. A set read
    // beside English is among them: read alone, it reads a line of its
    // script that English drowned out.
    const QStringList main = recognitionLanguages(supported, interfaceLanguage);
    QStringList kept;
    for (const QString& code : {u"chi_sim"_s, u"jpn"_s, u"kor"_s, u"chi_tra"_s}) {
        if (supported.contains(code) && (main.isEmpty() || main.front() != code)) {
            kept.append(code);
        }
    }
    return kept;
}

template <typename Value>
void OCRSession::assign(Value& field, const Value& value) {
    if (field != value) {
        field = value;
        changes_.markChanged();
    }
}

void OCRSession::setText(const QString& text) {
    assign(text_, text);
}

ImageDocument* OCRSession::document() const {
    return document_.lock().get();
}

AppController* OCRSession::app() const {
    return app_.data();
}

void OCRSession::start(const std::shared_ptr<ImageDocument>& document, AppController& app) {
    if (!document) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    if (app.activeOCRSession && app.activeOCRSession != this) {
        app.activeOCRSession->cancel(true);
    }
    cancel(false);

    document_ = document;
    app_ = &app;
    app.activeOCRSession = this;

    assign(presented_, true);
    assign(loading_, true);
    assign(text_, QString());
    assign(notice_, QString());
    assign(error_, std::optional<QString>());
    assign(hasEditableResult_, false);

    const QUuid id = QUuid::createUuid();
    const auto token = std::make_shared<WorkToken>();
    jobID_ = id;
    token_ = token;
    document->advanceExpiration();
    document->setOcrWorking(true);

    const ImageAsset& asset = document->asset();
    EditState state = recognitionState(asset, document->state());

    request_ = std::make_shared<TextRecognitionRequest>();

    Job job {id,   token,    asset, std::move(state), request_, recognizer_, document->revision(),
             VorLocalization::language(), this, document, &app};
    queue().start([job] {
        Outcome outcome = run(job);
        // Back on the main thread, where the session may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [job, outcome] {
                if (job.session) {
                    job.session->deliver(job, outcome);
                }
            },
            Qt::QueuedConnection);
    });
}

EditState OCRSession::recognitionState(const ImageAsset& asset, EditState state) {
    const int orientedWidth = state.orientedSourceSize(asset.width, asset.height).width;
    state.outputWidth = std::max(1, orientedWidth);
    state.outputScale = orientedWidth > 0 ? double(state.outputWidth) / orientedWidth : 1.0;
    state.byteLimit.reset();
    state.format = ImageFormat::png;
    return state;
}

EditState OCRSession::readableState(EditState state) {
    state.marks.removeIf([](const Mark& mark) {
        return mark.kind == ShapeKind::rectangle || mark.kind == ShapeKind::ellipse || mark.kind == ShapeKind::arrow;
    });
    return state;
}

QString OCRSession::recognize(const TextRecognizer& recognizer, const ImageAsset& asset, const EditState& state,
                              const QString& interfaceLanguage, TextRecognitionRequest& request,
                              const CancellationQuery& cancelled) {
    throwIfCancelled(cancelled);
    const ImagePipeline::RenderedPixels pixels =
        ImagePipeline::renderPixels(asset, readableState(state), cancelled);
    throwIfCancelled(cancelled);

    QStringList supported;
    try {
        supported = recognizer.supportedLanguages();
    } catch (...) {
        // Unlisted data is as good as none; the check below says so.
    }
    request.recognitionLanguages = recognitionLanguages(supported, interfaceLanguage);
    request.alternativeLanguages = alternativeLanguages(supported, interfaceLanguage);
    // The capture's own density, scaled with the output: the text of a 2x
    // capture shown at half its size is no longer 2x.
    const int sourceWidth = state.orientedSourceSize(asset.width, asset.height).width;
    const double outputScale = sourceWidth > 0 ? double(pixels.width) / sourceWidth : 1.0;
    request.pixelRatio = std::max(1.0, CapturePixelRatio::of(asset.url.toLocalFile()) * outputScale);
    if (request.recognitionLanguages.isEmpty()) {
        throw TextRecognitionFailure::missingLanguageData();
    }
    throwIfCancelled(cancelled);

    recognizer.perform(pixels.image, request);
    throwIfCancelled(cancelled);
    return readingOrder(request.results);
}

OCRSession::Outcome OCRSession::run(const Job& job) {
    try {
        return {recognize(*job.recognizer, job.asset, job.state, job.interfaceLanguage, *job.request,
                          WorkToken::check(job.token)),
                nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

void OCRSession::deliver(const Job& job, const Outcome& outcome) {
    const std::shared_ptr<ImageDocument> document = job.document.lock();
    if (!document || !job.app || jobID_ != job.id) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    assign(loading_, false);
    jobID_.reset();
    token_.reset();
    request_.reset();
    document->advanceExpiration();
    document->setOcrWorking(false);

    const auto& listed = job.app->documents;
    const bool open = std::any_of(listed.begin(), listed.end(),
                                  [&](const auto& candidate) { return candidate->id() == document->id(); });
    if (!open || document->revision() != job.revision) {
        assign(error_, std::optional<QString>(staleImageText()));
        return;
    }

    if (outcome.failure) {
        try {
            std::rethrow_exception(outcome.failure);
        } catch (const CancellationError&) {
            // Cancelled work shows nothing.
        } catch (...) {
            assign(error_, std::optional<QString>(VorLocalization::text(
                               u"文字识别失败：%1$@"_s, {describeError(std::current_exception())})));
        }
        return;
    }
    assign(text_, *outcome.text);
    assign(hasEditableResult_, !outcome.text->trimmed().isEmpty());
}

void OCRSession::stopJob() {
    if (token_) {
        token_->cancel();
    }
    if (request_) {
        request_->cancel();
    }
    token_.reset();
    request_.reset();
    jobID_.reset();
    if (const auto document = document_.lock()) {
        document->advanceExpiration();
        document->setOcrWorking(false);
    }
}

void OCRSession::cancel(bool clearPresentation) {
    ChangeBatch::Scope publication(changes_);
    stopJob();
    assign(loading_, false);
    document_.reset();
    if (app_ && app_->activeOCRSession == this) {
        app_->activeOCRSession = nullptr;
    }
    app_.clear();
    if (clearPresentation) {
        assign(presented_, false);
        assign(text_, QString());
        assign(notice_, QString());
        assign(error_, std::optional<QString>());
        assign(hasEditableResult_, false);
    }
}

void OCRSession::documentChanged() {
    if (!loading_) {
        return;
    }
    ChangeBatch::Scope publication(changes_);
    cancel(false);
    assign(error_, std::optional<QString>(staleImageText()));
}

bool OCRSession::canCopy() const {
    return !loading_ && !error_ && !text_.trimmed().isEmpty();
}

void OCRSession::copyAll(QClipboard& clipboard) {
    if (!canCopy()) {
        return;
    }
    clipboard.clear();
    clipboard.setText(text_);
    assign(notice_, VorLocalization::text(u"已复制全部文字。"_s));
}
