/*
 * Checks how an OCR session starts, cancels, fails and delivers, with a scripted engine in place
 * of real recognition. The session runs the engine on its queue's worker thread, while the test
 * stays on the main thread and looks at the session, the document and the controller. Tests that
 * need a job caught in the middle hold the engine before the start, wait until the run has begun,
 * act, and then release it or rely on cancellation. Results come back through the main thread's
 * event loop, so a test has to wait for a delivery or settle before it looks at the outcome.
 */
#include "ControllerFixture.h"

#include "Image/CancellationError.h"
#include "Image/ImageAsset.h"
#include "Image/ImagePipeline.h"
#include "Localization/VorLocalization.h"
#include "Models/EditState.h"
#include "Models/Mark.h"
#include "Platform/WorkToken.h"
#include "TextRecognition/OCRSession.h"
#include "TextRecognition/TextRecognitionRequest.h"
#include "TextRecognition/TextRecognizer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A recogniser the test answers for. While held, a run waits until the test
// lets it go or, as the real engine does, until its request is cancelled.
class FakeEngine final : public TextRecognizer {
public:
    QStringList supportedLanguages() const override {
        std::lock_guard guard(mutex_);
        if (listingFails) {
            throw std::runtime_error("unreadable data folder");
        }
        return supported;
    }

    // Notes what the run was given before it waits, so a test can look at the size, languages and
    // thread while the run is still held. The call number is a local copy: if a second run starts
    // meanwhile, the first still answers as run 1.
    void perform(const QImage& image, TextRecognitionRequest& request) const override {
        std::unique_lock lock(mutex_);
        const int call = ++started_;
        imageSize_ = image.size();
        // A deep copy, so the pixels compared later do not depend on a buffer the caller may reuse
        // or free after the run.
        image_ = image.copy();
        languages_ = request.recognitionLanguages;
        threadName_ = QThread::currentThread()->objectName();
        // Cancelling a request does not signal the condition variable, so the wait wakes every 5
        // ms to look. Waiting gives up the mutex, which lets the test call the accessors and
        // release() in the meantime.
        while (holding_ && !request.isCancelled()) {
            released_.wait_for(lock, std::chrono::milliseconds(5));
        }
        // Looked at again after the wait and ahead of the scripted failure, so a run cancelled
        // just as it is let go still counts as stopped early and leaves no results.
        if (request.isCancelled()) {
            ++stoppedEarly_;
            throw CancellationError();
        }
        if (failure) {
            throw std::runtime_error(*failure);
        }
        // The answer is called with the mutex held, so it must not call this engine's accessors:
        // the mutex is not recursive and the run would block on itself.
        request.results = answer(call);
    }

    // Holds later runs too, until release() is called; a cancelled run does not lift it.
    void hold() {
        std::lock_guard guard(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard guard(mutex_);
            holding_ = false;
        }
        // Notified after the lock's scope has ended, so a woken run does not at once block on a
        // mutex still held here.
        released_.notify_all();
    }
    int started() const {
        std::lock_guard guard(mutex_);
        return started_;
    }
    int stoppedEarly() const {
        std::lock_guard guard(mutex_);
        return stoppedEarly_;
    }
    QSize imageSize() const {
        std::lock_guard guard(mutex_);
        return imageSize_;
    }
    QImage image() const {
        std::lock_guard guard(mutex_);
        return image_;
    }
    QStringList languages() const {
        std::lock_guard guard(mutex_);
        return languages_;
    }
    QString threadName() const {
        std::lock_guard guard(mutex_);
        return threadName_;
    }

    // Set before a job starts.
    QStringList supported {u"chi_sim"_s, u"chi_tra"_s, u"eng"_s, u"jpn"_s, u"kor"_s, u"osd"_s};
    bool listingFails = false;
    // When set, a run that was not cancelled throws this text, and the session's error message
    // ends with it.
    std::optional<std::string> failure;
    // The lines of the n-th run, counted from 1.
    std::function<std::vector<TextObservation>(int call)> answer = [](int) {
        return std::vector<TextObservation> {};
    };

private:
    // Guards the fields below, which the worker writes and the test thread reads. It and the
    // recorded values are mutable because perform() is const.
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    bool holding_ = false;
    mutable int started_ = 0;
    mutable int stoppedEarly_ = 0;
    mutable QSize imageSize_;
    mutable QImage image_;
    mutable QStringList languages_;
    mutable QString threadName_;
};

// One recognised line, 0.2 wide, placed in fractions of the image with the vertical position
// counted upwards from the bottom: a line at 0.70 is read before one at 0.40.
TextObservation line(const QString& text, double left, double bottom, double height = 0.05) {
    return {text, QRectF(left, bottom, 0.2, height)};
}

std::function<std::vector<TextObservation>(int)> always(std::vector<TextObservation> lines) {
    // The lines are captured by value, so they outlive the caller's list and each run gets a fresh
    // copy, whatever its number.
    return [lines](int) { return lines; };
}

// The texts are compared as the simplified-Chinese user sees them.
struct SimplifiedChinese : TestHome {
    SimplifiedChinese() { useLanguage(u"zh-Hans"_s); }
};

enum class Texts { any, simplifiedChinese };

// Sets up a controller, a fake engine and a session on that engine for one test or one table case.
// The helpers that assert are void functions, as a fatal assertion requires; a failure there
// leaves the helper but not the test that called it.
struct SessionFixture {
    // The language is fixed for the whole process on first use, so a test
    // that compares texts runs in its own process and asks for Chinese.
    explicit SessionFixture(Texts texts = Texts::any)
        : language(texts == Texts::simplifiedChinese ? std::make_unique<SimplifiedChinese>() : nullptr) {}

    // An image opened from a small PNG file, listed like an opened one.
    std::shared_ptr<ImageDocument> image(int width = 40, int height = 30) {
        // The counter gives each image a file of its own, shot-1.png, then shot-2.png, though the
        // documents share one display name.
        const QString path = f.app.home.path() + u"/shot-%1.png"_s.arg(++files);
        writePNG(path, width, height);
        return opened(path);
    }
    std::shared_ptr<ImageDocument> image(const QImage& pixels) {
        const QString path = f.app.home.path() + u"/shot-%1.png"_s.arg(++files);
        // PNG is lossless, so a test can compare what the engine read with these pixels exactly.
        EXPECT_TRUE(pixels.save(path));
        return opened(path);
    }
    std::shared_ptr<ImageDocument> opened(const QString& path) {
        const QUrl url = QUrl::fromLocalFile(path);
        return f.add(std::make_shared<ImageDocument>(QUuid::createUuid(), ImageAsset::load(url), u"shot.png"_s, url,
                                                     std::nullopt, Origin::screenshot, false,
                                                     f.controller().documentClock));
    }

    // Waits until every job has ended and its delivery, if any, has run.
    static void settle() {
        // The pool is emptied first, because only then has each job posted whatever it had to
        // deliver; handling events before that could miss one. A run that is held and not
        // cancelled would use up the 20 seconds and fail here.
        ASSERT_TRUE(OCRSession::queue().waitForDone(20000));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    static void waitForStart(const FakeEngine& engine, int runs = 1) {
        // Runs are counted over the engine's whole life, so a test that starts a second job has to
        // wait for 2.
        ASSERT_TRUE(waitUntil([&] { return engine.started() >= runs; }));
    }

    static void waitForDelivery(const OCRSession& session) {
        // Loading ends with a text or with an error, so this serves the failing cases as well.
        ASSERT_TRUE(waitUntil([&] { return !session.loading(); }));
    }

    // Declared before the controller so the language is chosen before anything there can read it.
    // Members go in reverse order, so the session is destroyed before the controller it may still
    // point to.
    std::unique_ptr<SimplifiedChinese> language;
    ControllerFixture f;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    OCRSession session {engine};
    int files = 0;
};

}  // namespace

TEST(OCRSession, readsTheWholeEditAtFullSizeAndDeliversItsTextInReadingOrder) {
    RUN_IN_OWN_PROCESS();
    SessionFixture s(Texts::simplifiedChinese);
    AppController& controller = s.f.controller();
    const auto document = s.image(40, 30);
    // A narrow output and a crop turned upright: the engine still gets every pixel of the oriented crop.
    EditState edit = document->state();
    // The crop keeps 40 by 20 of the 40 by 30 pixels and the quarter turn makes that 20 by 40. The
    // engine must be given this size, not one scaled to the output width of 5.
    edit.setCrop(QRectF(0, 0, 40, 20), 40, 30);
    edit.rotateClockwise(40, 30);
    edit.setOutputWidth(5, 40, 30);
    document->change(edit);
    // Given out of order on purpose. The bottoms 0.71 and 0.70 differ by far less than the height
    // of 0.05, so these two form one row, sorted by left edge: "hello" at 0.1 before "world" at
    // 0.6. The line at 0.40 becomes the second row.
    s.engine->answer = always({line(u"world"_s, 0.6, 0.70), line(u"second line"_s, 0.1, 0.40),
                               line(u"hello"_s, 0.1, 0.71)});
    // Held before the start, so the run cannot end while the loading state is being checked.
    s.engine->hold();
    int changes = 0;
    QObject::connect(&s.session, &OCRSession::changed, [&] { ++changes; });

    s.session.start(document, controller);

    EXPECT_EQ(changes, 1) << "one notice for the whole start";
    EXPECT_TRUE(s.session.presented());
    EXPECT_TRUE(s.session.loading());
    EXPECT_TRUE(s.session.jobID());
    EXPECT_TRUE(document->ocrWorking());
    EXPECT_EQ(controller.activeOCRSession, &s.session);
    EXPECT_EQ(s.session.document(), document.get());
    EXPECT_FALSE(s.session.canCopy());
    SessionFixture::waitForStart(*s.engine);
    EXPECT_EQ(s.engine->imageSize(), QSize(20, 40));
    // The set of the process's interface language, from the languages the engine has.
    EXPECT_EQ(s.engine->languages(), OCRSession::recognitionLanguages(s.engine->supportedLanguages(),
                                                                      VorLocalization::language()));
    // Simplified Chinese and English. Without a fixed count, the comparison above would also pass
    // if both sides were empty.
    EXPECT_EQ(s.engine->languages().size(), 2);
    EXPECT_EQ(s.engine->threadName(), u"local.tarnwick.ocr"_s);

    // Recognition holds the card's countdown: the time it takes is not charged.
    const double before = document->expiration().remaining;
    s.f.clock.advance(100);
    s.engine->release();
    SessionFixture::waitForDelivery(s.session);

    EXPECT_EQ(s.session.text(), u"hello world\nsecond line"_s);
    EXPECT_TRUE(s.session.hasEditableResult());
    EXPECT_FALSE(s.session.error());
    EXPECT_TRUE(s.session.canCopy());
    EXPECT_TRUE(s.session.presented());
    EXPECT_FALSE(s.session.jobID());
    EXPECT_FALSE(document->ocrWorking());
    EXPECT_EQ(document->expiration().remaining, before);
    s.f.clock.advance(10);
    document->advanceExpiration();
    EXPECT_EQ(document->expiration().remaining, before - 10) << "the countdown runs again";
    EXPECT_EQ(controller.activeOCRSession, &s.session) << "the sheet stays the active one until it is closed";

    // A finished text is the user's now: a later edit of the image leaves it alone.
    s.session.documentChanged();
    EXPECT_EQ(s.session.text(), u"hello world\nsecond line"_s);
    EXPECT_FALSE(s.session.error());
}

// Strokes across text are no text: the engine gets the capture's own pixels
// under rectangles, ellipses and arrows, and the edit's text marks and
// mosaics drawn as the image shows them.
TEST(OCRSession, readsTheCapturesPixelsUnderStrokesAndKeepsTextMarksAndMosaics) {
    SessionFixture s;
    QImage capture(160, 100, QImage::Format_RGB32);
    for (int y = 0; y < capture.height(); ++y) {
        for (int x = 0; x < capture.width(); ++x) {
            // A checkerboard of 4-pixel squares: pixel (0, 0) is light and (4, 0) is dark. With
            // such detail across the image, strokes and the mosaic alter pixels wherever they
            // fall, whereas a mosaic over one flat colour could leave no trace.
            capture.setPixelColor(x, y, (x / 4 + y / 4) % 2 ? QColor(20, 20, 20) : QColor(250, 250, 250));
        }
    }
    const auto document = s.image(capture);
    EditState edit = document->state();
    const Mark rectangle(QUuid::createUuid(), ShapeKind::rectangle, QRectF(10, 10, 80, 40), 1, 0, 0, 6);
    const Mark ellipse(QUuid::createUuid(), ShapeKind::ellipse, QRectF(60, 30, 70, 50), 0, 0, 1, 4);
    Mark arrow(QUuid::createUuid(), ShapeKind::arrow, QRectF(), 0, 0.8, 0, 5);
    arrow.setArrow(QPointF(5, 90), QPointF(150, 5));
    Mark note(QUuid::createUuid(), ShapeKind::text, QRectF(20, 55, 120, 40), 1, 0.2, 0.2, 4);
    note.text = u"AB"_s;
    note.fontSize = 30;
    Mark mosaic(QUuid::createUuid(), ShapeKind::mosaic, QRectF(), 0, 0, 0, 24, std::nullopt, std::nullopt,
                std::nullopt, std::nullopt, QList<QPointF> {{100, 20}, {140, 20}});
    mosaic.updateMosaicBounds();
    // Strokes and kept marks alternate, so the right ones must be picked out by kind and not by
    // position in the list.
    for (const Mark& mark : {rectangle, note, ellipse, mosaic, arrow}) {
        edit.putMark(mark);
    }
    document->change(edit);

    s.session.start(document, s.f.controller());
    SessionFixture::waitForDelivery(s.session);

    // The expected image differs from the session's own recognition state in its marks alone, so
    // crop, turn and size cannot be what makes the comparison fail.
    EditState kept = OCRSession::recognitionState(document->asset(), edit);
    kept.marks = {note, mosaic};
    const auto never = [] { return false; };
    const QImage expected = ImagePipeline::renderPixels(document->asset(), kept, never).image;
    // The same state with its strokes left in. It proves that the strokes would have been visible,
    // without which the match above would say little.
    const QImage drawn = ImagePipeline::renderPixels(
        document->asset(), OCRSession::recognitionState(document->asset(), edit), never).image;
    // Images of different formats compare as unequal whatever their pixels, so both sides are
    // brought to one format; otherwise the two inequality checks below could pass for the wrong
    // reason.
    const QImage read = s.engine->image().convertToFormat(expected.format());
    ASSERT_EQ(read.size(), QSize(160, 100));
    EXPECT_EQ(read, expected);
    EXPECT_NE(read, drawn.convertToFormat(expected.format())) << "the strokes were drawn on the image";
    EXPECT_NE(read, capture.convertToFormat(expected.format())) << "the text mark and the mosaic are read";
}

TEST(OCRSession, aBlankResultIsKeptButCannotBeCopied) {
    RUN_IN_OWN_PROCESS();
    // The last case shows that blank text is kept as read: a space at 0.8 and a tab at 0.2 are two
    // rows, joined by a line break, and still do not count as a result to edit or copy.
    const struct {
        const char* name;
        std::vector<TextObservation> lines;
        QString text;
    } cases[] = {
        {"no lines", {}, QString()},
        {"lines without a reading", {{std::nullopt, QRectF(0.1, 0.5, 0.2, 0.05)}}, QString()},
        {"only spaces and line breaks", {line(u" "_s, 0.1, 0.8), line(u"\t"_s, 0.1, 0.2)}, u" \n\t"_s},
    };
    // One session serves the cases in turn, so each start also has to replace what the previous
    // one left.
    SessionFixture s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.engine->answer = always(c.lines);
        s.session.start(s.image(), s.f.controller());
        SessionFixture::waitForDelivery(s.session);
        EXPECT_EQ(s.session.text(), c.text);
        EXPECT_FALSE(s.session.hasEditableResult());
        EXPECT_FALSE(s.session.error());
        EXPECT_FALSE(s.session.canCopy());
    }
}

TEST(OCRSession, aFailedJobSaysWhyAndShowsNoText) {
    RUN_IN_OWN_PROCESS();
    const QString noLanguages = u"文字识别失败：找不到可用的文字识别语言数据。"_s;
    // Each change is made after the image has been opened and before the job starts. Deleting the
    // file at that point still makes the job fail, so an image that opened well is no guarantee
    // that it can be rendered later.
    const struct {
        const char* name;
        std::function<void(FakeEngine&, const QString& imagePath)> arrange;
        QString error;
    } cases[] = {
        {"the engine fails", [](FakeEngine& engine, const QString&) { engine.failure = "engine stopped"; },
         u"文字识别失败：engine stopped"_s},
        {"the image cannot be rendered", [](FakeEngine&, const QString& path) { QFile::remove(path); },
         u"文字识别失败：图片无法读取，可能尚未写入完成或文件已损坏。"_s},
        {"no wanted language has data",
         [](FakeEngine& engine, const QString&) { engine.supported = {u"osd"_s, u"deu"_s}; }, noLanguages},
        {"the languages cannot be listed", [](FakeEngine& engine, const QString&) { engine.listingFails = true; },
         noLanguages},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, because the changes to the engine last as long as the
        // engine does.
        SessionFixture s(Texts::simplifiedChinese);
        // A text the engine would return if the run got that far, so an empty text afterwards
        // shows that the failure took effect.
        s.engine->answer = always({line(u"never shown"_s, 0.1, 0.5)});
        const auto document = s.image();
        c.arrange(*s.engine, document->currentURL()->toLocalFile());

        s.session.start(document, s.f.controller());
        SessionFixture::waitForDelivery(s.session);

        EXPECT_EQ(s.session.error(), c.error);
        EXPECT_EQ(s.session.text(), QString());
        EXPECT_FALSE(s.session.hasEditableResult());
        EXPECT_FALSE(s.session.canCopy());
        EXPECT_FALSE(document->ocrWorking());
    }
}

// The interface language picks the set read first; the other sets of
// Chinese characters, kana and Hangul that have data are there for the lines
// it reads badly.
TEST(OCRSession, recognisesTheWantedLanguagesThatHaveData) {
    const QStringList all {u"chi_sim"_s, u"chi_tra"_s, u"eng"_s, u"jpn"_s, u"kor"_s};
    // The alternatives come in the order chi_sim, jpn, kor, chi_tra, less the interface's own set
    // and those without data; the order of the supported list plays no part. With kor, eng and
    // chi_sim under "ko", kor and eng are read first and chi_sim is left over. Under "zh-Hant"
    // with osd and jpn the first set is empty, yet jpn is still offered.
    const struct {
        QStringList supported;
        QString interfaceLanguage;
        QStringList languages;
        QStringList alternatives;
    } cases[] = {
        {all, u"zh-Hans"_s, {u"chi_sim"_s, u"eng"_s}, {u"jpn"_s, u"kor"_s, u"chi_tra"_s}},
        {all, u"zh-Hant"_s, {u"chi_tra"_s, u"eng"_s}, {u"chi_sim"_s, u"jpn"_s, u"kor"_s}},
        {all, u"en"_s, {u"eng"_s}, {u"chi_sim"_s, u"jpn"_s, u"kor"_s, u"chi_tra"_s}},
        {all, u"ja"_s, {u"jpn"_s, u"eng"_s}, {u"chi_sim"_s, u"kor"_s, u"chi_tra"_s}},
        {all, u"ko"_s, {u"kor"_s, u"eng"_s}, {u"chi_sim"_s, u"jpn"_s, u"chi_tra"_s}},
        {{u"kor"_s, u"eng"_s, u"chi_sim"_s}, u"ko"_s, {u"kor"_s, u"eng"_s}, {u"chi_sim"_s}},
        {{u"eng"_s, u"chi_sim"_s}, u"ja"_s, {u"eng"_s}, {u"chi_sim"_s}},
        {{u"eng"_s, u"chi_sim"_s, u"kor"_s}, u"en"_s, {u"eng"_s}, {u"chi_sim"_s, u"kor"_s}},
        {{u"osd"_s, u"jpn"_s}, u"zh-Hant"_s, {}, {u"jpn"_s}},
        {{}, u"zh-Hans"_s, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OCRSession::recognitionLanguages(c.supported, c.interfaceLanguage), c.languages)
            << c.supported.join(u',').toStdString() << " with " << c.interfaceLanguage.toStdString();
        EXPECT_EQ(OCRSession::alternativeLanguages(c.supported, c.interfaceLanguage), c.alternatives)
            << c.supported.join(u',').toStdString() << " with " << c.interfaceLanguage.toStdString();
    }
}

TEST(OCRSession, cancellingARunningJobStopsItAndDeliversNothing) {
    SessionFixture s;
    AppController& controller = s.f.controller();
    const auto document = s.image();
    s.engine->answer = always({line(u"late"_s, 0.1, 0.5)});
    s.engine->hold();
    s.session.start(document, controller);
    SessionFixture::waitForStart(*s.engine);

    s.session.cancel(false);

    EXPECT_FALSE(s.session.loading());
    EXPECT_FALSE(s.session.jobID());
    EXPECT_EQ(s.session.document(), nullptr);
    EXPECT_EQ(s.session.app(), nullptr);
    EXPECT_EQ(controller.activeOCRSession, nullptr);
    EXPECT_FALSE(document->ocrWorking());
    EXPECT_TRUE(s.session.presented()) << "the sheet stays open";
    int changes = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&s.session, &OCRSession::changed, [&] { ++changes; });
    // The engine is still held here, so the queue can only empty because the run notices its
    // cancelled request. The counter was connected after cancel(), so it would catch a late
    // delivery and not the notice of the cancelling itself.
    SessionFixture::settle();
    QObject::disconnect(counting);
    EXPECT_EQ(s.engine->stoppedEarly(), 1) << "the running recognition ends without being let go";
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(s.session.text(), QString());
    EXPECT_FALSE(s.session.error());

    // Closing the sheet clears what it showed.
    s.engine->release();
    s.session.start(document, controller);
    SessionFixture::waitForDelivery(s.session);
    ASSERT_EQ(s.session.text(), u"late"_s);
    s.session.cancel(true);
    EXPECT_FALSE(s.session.presented());
    EXPECT_EQ(s.session.text(), QString());
    EXPECT_FALSE(s.session.hasEditableResult());
    EXPECT_FALSE(s.session.error());
    EXPECT_EQ(controller.activeOCRSession, nullptr);
}

TEST(OCRSession, anImageThatChangesDuringTheJobAsksForANewRecognition) {
    RUN_IN_OWN_PROCESS();
    // The first case tells the session about the change and the others do not; the outcome must be
    // the same error either way.
    const struct {
        const char* name;
        std::function<void(SessionFixture&, const std::shared_ptr<ImageDocument>&)> change;
    } cases[] = {
        {"the editor reports the edit",
         [](SessionFixture& s, const std::shared_ptr<ImageDocument>& document) {
             document->change(DocumentFixtures::editWithWidth(document->asset(), 20));
             s.session.documentChanged();
             EXPECT_FALSE(s.session.loading()) << "abandoned at once";
             EXPECT_FALSE(document->ocrWorking());
         }},
        {"an unreported edit",
         [](SessionFixture&, const std::shared_ptr<ImageDocument>& document) {
             document->change(DocumentFixtures::editWithWidth(document->asset(), 20));
         }},
        {"an undo",
         [](SessionFixture&, const std::shared_ptr<ImageDocument>& document) {
             document->undo();
         }},
        {"the image is no longer open",
         [](SessionFixture& s, const std::shared_ptr<ImageDocument>& document) {
             // Taken straight out of the list, because the controller's remove() would close the
             // sheet and there would be no error to look at.
             std::erase(s.f.controller().documents, document);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SessionFixture s(Texts::simplifiedChinese);
        const auto document = s.image();
        // Gives the undo case a step to take back, and makes the later width of 20 a real change
        // from 30.
        document->change(DocumentFixtures::editWithWidth(document->asset(), 30));
        s.engine->answer = always({line(u"stale"_s, 0.1, 0.5)});
        s.engine->hold();
        s.session.start(document, s.f.controller());
        SessionFixture::waitForStart(*s.engine);

        c.change(s, document);
        s.engine->release();
        SessionFixture::settle();

        EXPECT_EQ(s.session.error(), u"图片已变化，请重新提取文字。"_s);
        EXPECT_EQ(s.session.text(), QString());
        EXPECT_FALSE(s.session.loading());
        EXPECT_FALSE(s.session.canCopy());
        EXPECT_FALSE(document->ocrWorking());
    }
}

TEST(OCRSession, startingAgainShowsOnlyTheNewestJob) {
    SessionFixture s;
    const auto document = s.image();
    // Puts the run's number in its text, so the result shows which of the two jobs was delivered.
    s.engine->answer = [](int call) { return std::vector<TextObservation> {line(u"run %1"_s.arg(call), 0.1, 0.5)}; };
    s.engine->hold();
    s.session.start(document, s.f.controller());
    SessionFixture::waitForStart(*s.engine);

    // Started while run 1 is still held. That run must be cancelled, since the engine is not
    // released until run 2 has begun, and its end must not clear the document's working mark,
    // which now belongs to the second job.
    s.session.start(document, s.f.controller());
    SessionFixture::waitForStart(*s.engine, 2);
    EXPECT_TRUE(document->ocrWorking());
    s.engine->release();
    SessionFixture::settle();

    EXPECT_EQ(s.session.text(), u"run 2"_s);
    EXPECT_FALSE(s.session.error());
    EXPECT_EQ(s.engine->stoppedEarly(), 1);
}

TEST(OCRSession, aSessionThatStartsClosesTheActiveOne) {
    SessionFixture s;
    AppController& controller = s.f.controller();
    const auto first = s.image();
    const auto second = s.image();
    s.engine->answer = always({line(u"text"_s, 0.1, 0.5)});
    s.session.start(first, controller);
    SessionFixture::waitForDelivery(s.session);
    // The first run has delivered its text and the second is caught in the middle, so closing this
    // session has both a former result and a running job to deal with.
    s.engine->hold();
    s.session.start(first, controller);
    SessionFixture::waitForStart(*s.engine, 2);

    // Shares the held engine, so its run cannot finish before the closed session has been checked.
    // After the release its text must arrive while the first session stays empty.
    OCRSession other {s.engine};
    other.start(second, controller);

    EXPECT_FALSE(s.session.presented());
    EXPECT_FALSE(s.session.loading());
    EXPECT_EQ(s.session.text(), QString());
    EXPECT_FALSE(first->ocrWorking());
    EXPECT_EQ(controller.activeOCRSession, &other);
    s.engine->release();
    SessionFixture::settle();
    EXPECT_EQ(s.session.text(), QString()) << "the closed session's job delivers nothing";
    EXPECT_FALSE(s.session.presented());
    EXPECT_EQ(other.text(), u"text"_s);
}

TEST(OCRSession, theControllerClosesTheSheetWhenItsImageIsRemoved) {
    SessionFixture s;
    AppController& controller = s.f.controller();
    const auto document = s.image();
    s.engine->hold();
    s.session.start(document, controller);
    SessionFixture::waitForStart(*s.engine);

    // The engine is not released in this test: settling later succeeds only if removing the image
    // also cancelled the run.
    controller.remove(document);

    EXPECT_FALSE(s.session.presented());
    EXPECT_FALSE(s.session.loading());
    EXPECT_EQ(controller.activeOCRSession, nullptr);
    EXPECT_FALSE(document->ocrWorking());
    SessionFixture::settle();
    EXPECT_EQ(s.engine->stoppedEarly(), 1);
}

TEST(OCRSession, aSessionReleasedWhileWorkingLetsGoOfTheImageAndTheController) {
    SessionFixture s;
    AppController& controller = s.f.controller();
    const auto document = s.image();
    s.engine->answer = always({line(u"late"_s, 0.1, 0.5)});
    s.engine->hold();
    // On the heap, so that it can be destroyed in the middle of a job while the fixture's engine,
    // document and controller live on.
    auto session = std::make_unique<OCRSession>(s.engine);
    session->start(document, controller);
    SessionFixture::waitForStart(*s.engine);

    session.reset();

    EXPECT_FALSE(document->ocrWorking());
    EXPECT_EQ(controller.activeOCRSession, nullptr);
    // The job outlasts its session for a moment; this runs whatever it may still have posted, now
    // that the session is gone.
    SessionFixture::settle();
    EXPECT_EQ(s.engine->stoppedEarly(), 1);
}

TEST(OCRSession, copiesTheEditedTextOnlyWhenThereIsTextToCopy) {
    RUN_IN_OWN_PROCESS();
    QClipboard& clipboard = *QGuiApplication::clipboard();
    const struct {
        const char* name;
        std::function<void(FakeEngine&)> arrange;
        bool running;
    } refused[] = {
        {"while loading", [](FakeEngine& engine) { engine.hold(); }, true},
        {"after an error", [](FakeEngine& engine) { engine.failure = "engine stopped"; }, false},
        {"with blank text", [](FakeEngine& engine) { engine.answer = always({line(u"  "_s, 0.1, 0.5)}); }, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        SessionFixture s(Texts::simplifiedChinese);
        s.engine->answer = always({line(u"text"_s, 0.1, 0.5)});
        // Applied after the default answer, so the blank case can replace it.
        c.arrange(*s.engine);
        s.session.start(s.image(), s.f.controller());
        // The held run would not end by itself, so waiting for its delivery here would time out.
        if (!c.running) {
            SessionFixture::waitForDelivery(s.session);
        }
        // A known text put there just before the copy, so a refused copy can be told from one that
        // wrote an empty string.
        clipboard.setText(u"earlier"_s);

        s.session.copyAll(clipboard);

        EXPECT_EQ(clipboard.text(), u"earlier"_s);
        EXPECT_EQ(s.session.notice(), QString());
        s.engine->release();
    }

    SessionFixture s(Texts::simplifiedChinese);
    s.engine->answer = always({line(u"recognised"_s, 0.1, 0.5)});
    s.session.start(s.image(), s.f.controller());
    SessionFixture::waitForDelivery(s.session);
    // The spaces and the line break at the ends must reach the clipboard unchanged: blankness
    // decides whether copying is allowed, but the text itself is not trimmed.
    s.session.setText(u"  edited by the user\n"_s);
    clipboard.setText(u"earlier"_s);

    s.session.copyAll(clipboard);

    EXPECT_EQ(clipboard.text(), u"  edited by the user\n"_s);
    EXPECT_EQ(s.session.notice(), u"已复制全部文字。"_s);
}
