/*
 * Sends mouse events straight to a FileDragView and checks what it offers to a drag, what it tells
 * its owner and what picture it carries. The fixture puts its own function into execDrag, which
 * copies the drag's contents and returns a drop action chosen by the test, so no platform drag has
 * to run. Owner callbacks, the drag itself and the dragEnded signal write into one log, which
 * makes their order comparable. A test applies a DragSurface first, then plays a press, moves and
 * a release; the drag runs inside a move. The DragPicture tests at the end paint on an image
 * without a view and read the pixels back.
 */
#include "DragOut/DragPicture.h"
#include "DragOut/FileDragView.h"

#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// What the view handed to the drag.
struct CapturedDrag {
    // Everything is copied out during the drag, because the QDrag owns its mime data and may be
    // gone by the time the test compares it.
    QList<QUrl> urls;
    QStringList formats;
    QByteArray uriList;
    QImage picture;
    QPoint hotSpot;
    // The view's own state as seen from inside the drag; after the gesture it would already read
    // false.
    bool inProgress = false;
};

// Standard error sent into a temporary file while it lives.
class StderrCapture {
public:
    // The redirection works on the file descriptor, so it catches whatever the process writes to
    // standard error, by whichever stream. The flush comes first, so text buffered earlier still
    // goes to the old target, and saved_ keeps that target open.
    StderrCapture() : file_(std::tmpfile()) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(::fileno(file_), STDERR_FILENO);
    }
    // Gives standard error back when a scope is left without a call to finish.
    ~StderrCapture() { restore(); }

    QByteArray finish() {
        // Restoring first pushes buffered text into the file. The redirected descriptor shares its
        // position with file_, which then stands at the end of the text, so the rewind is needed
        // before reading.
        restore();
        std::rewind(file_);
        QByteArray text;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, qsizetype(n));
        }
        return text;
    }

private:
    void restore() {
        // The -1 marks standard error as already given back, so the destructor does nothing after
        // finish.
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_;
    int saved_ = -1;
};

// Keeps only the trace lines, so warnings from Qt or the platform on the same stream do not
// disturb an exact comparison.
QByteArrayList traceLines(const QByteArray& text) {
    QByteArrayList lines;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("Tarnwick transfer: ")) {
            lines.append(line);
        }
    }
    return lines;
}

// Gets the message by throwing the stored error again. An error that does not derive from
// std::exception leaves this function uncaught.
std::string what(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

QImage solid(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// sendEvent delivers at once, so the view has handled the event, including a whole drag, when this
// returns.
void send(QWidget& view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

void press(QWidget& view, QPointF at) {
    send(view, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
}

// Qt keeps the button that caused an event apart from those held down. A move has no cause but the
// left button is still held; in a release the left button is the cause and no longer counts as
// held.
void move(QWidget& view, QPointF at) {
    send(view, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
}

void release(QWidget& view, QPointF at) {
    send(view, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

class FileDragViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected picture sizes, hot spots and rectangles below are worked out from this 100
        // × 100 size.
        view.resize(100, 100);
        view.show();
        source = file(u"截图 1.png"_s);
        view.execDrag = [this](QDrag& drag) {
            CapturedDrag captured;
            captured.urls = drag.mimeData()->urls();
            captured.formats = drag.mimeData()->formats();
            captured.uriList = drag.mimeData()->data(u"text/uri-list"_s);
            captured.picture = drag.pixmap().toImage();
            captured.hotSpot = drag.hotSpot();
            captured.inProgress = view.dragInProgress();
            drags.push_back(captured);
            // Logged before duringDrag runs, so whatever a test does during the drag appears after
            // it in the log.
            log.push_back("exec");
            if (duringDrag) {
                duringDrag();
            }
            return dropAction;
        };
        QObject::connect(&view, &FileDragView::dragEnded, [this] { log.push_back("dragEnded"); });
    }

    void TearDown() override {
        // The drag objects go by deferred deletion, and their sources after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The file has to exist, since the view refuses one that is gone. Its content is no real PNG;
    // the drag offers only the address.
    QUrl file(const QString& name) {
        const QString path = directory.filePath(name);
        writeFile(path, "png");
        return QUrl::fromLocalFile(path);
    }

    // A surface that records what the view tells its owner.
    DragSurface recording() {
        DragSurface surface;
        surface.url = source;
        // The callbacks write into the fixture's members. Tests change the returned surface before
        // applying it, and a later apply replaces the earlier surface.
        surface.click = [this] { log.push_back("click"); };
        surface.onError = [this](std::exception_ptr error) { errors.push_back(error); };
        surface.dragChanged = [this](bool dragging) {
            log.push_back(dragging ? "dragChanged true" : "dragChanged false");
        };
        return surface;
    }

    // The release comes at the last move, or at the press point when there are none, so an empty
    // list plays a plain click.
    void gesture(QPointF from, const std::vector<QPointF>& moves) {
        press(view, from);
        for (const QPointF& to : moves) {
            move(view, to);
        }
        release(view, moves.empty() ? from : moves.back());
    }

    QTemporaryDir directory;
    QUrl source;
    FileDragView view;
    std::vector<CapturedDrag> drags;
    std::vector<std::string> log;
    std::vector<std::exception_ptr> errors;
    // Runs inside the drag when set, for tests that change the view while it is dragging.
    std::function<void()> duringDrag;
    Qt::DropAction dropAction = Qt::CopyAction;
};

}  // namespace

TEST_F(FileDragViewTest, dragOffersTheSourceFileAsAUriListAndTellsTheOwnerOnce) {
    view.apply(recording());
    // The first move is already 10 pixels from the press and starts the drag. The two that follow
    // must not start another.
    gesture({10, 20}, {{20, 20}, {30, 25}, {40, 30}});

    ASSERT_EQ(drags.size(), 1u);
    const CapturedDrag& drag = drags.front();
    EXPECT_EQ(drag.formats, QStringList {u"text/uri-list"_s});
    EXPECT_EQ(drag.urls, QList<QUrl> {source});
    // The name has a space and characters outside ASCII, so the address must be percent-encoded.
    // Each entry of a text/uri-list ends with CR LF, the last one too.
    const QByteArray expected = QUrl::fromLocalFile(directory.filePath(u"截图 1.png"_s)).toEncoded() + "\r\n";
    EXPECT_EQ(drag.uriList, expected);
    EXPECT_TRUE(drag.uriList.startsWith("file:///"));
    EXPECT_TRUE(drag.inProgress);
    EXPECT_FALSE(view.dragInProgress());
    EXPECT_EQ(log, (std::vector<std::string> {"dragChanged true", "exec", "dragChanged false", "dragEnded"}));
    EXPECT_TRUE(errors.empty());
    // The file is offered, never rewritten.
    EXPECT_EQ(readFile(source.toLocalFile()), "png");
}

TEST_F(FileDragViewTest, theRealDragOffersCopyOnly) {
    Qt::DropActions offered;
    Qt::DropAction preferred = Qt::IgnoreAction;
    // The fixture has replaced the function in its own view, so the default is copied from a fresh
    // one. The copy is used after that view is gone.
    const auto real = FileDragView().execDrag;
    view.execDrag = [&](QDrag& drag) {
        const Qt::DropAction result = real(drag);
        // QDrag takes over the offered and the preferred action from the call to exec, so they can
        // be read only after the real function has run.
        offered = drag.supportedActions();
        preferred = drag.defaultAction();
        return result;
    };
    view.apply(recording());
    gesture({10, 10}, {{30, 10}});
    EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(preferred, Qt::CopyAction);
    // There is no exec entry, because this replacement does not write one.
    EXPECT_EQ(log, (std::vector<std::string> {"dragChanged true", "dragChanged false", "dragEnded"}));
}

TEST_F(FileDragViewTest, clickRunsOnlyForAPressThatDidNotBecomeADrag) {
    struct Case {
        const char* name;
        std::vector<QPointF> moves;
        bool drags;
    };
    // A drag starts when the pointer is more than 4 pixels from the press. From (50, 50), a move
    // to x = 54 is exactly 4 and stays a click, while 54.01 drags. Going to (60, 60) is about 14
    // pixels away and starts the drag, and coming back does not turn it into a click.
    const QPointF start(50, 50);
    const std::vector<Case> cases {
        {"still", {}, false},
        {"a little", {{53, 50}}, false},
        {"exactly four", {{54, 50}}, false},
        {"four and a bit", {{54.01, 50}}, true},
        {"four up", {{50, 46}}, false},
        {"far and back", {{60, 60}, {50, 50}}, true},
    };
    view.apply(recording());
    for (const Case& c : cases) {
        log.clear();
        drags.clear();
        gesture(start, c.moves);
        const std::vector<std::string> expected = c.drags
            ? std::vector<std::string> {"dragChanged true", "exec", "dragChanged false", "dragEnded"}
            : std::vector<std::string> {"click"};
        EXPECT_EQ(log, expected) << c.name;
    }
}

TEST_F(FileDragViewTest, severalFilesWinOverOneAndAnEmptyPreparationDragsNothing) {
    const QUrl second = file(u"截图 2.png"_s);
    const QUrl third = file(u"截图 3.png"_s);
    DragSurface surface = recording();
    // The surface still carries the single url from recording(). The list takes its place, so the
    // source file is not among those dragged.
    surface.urls = {second, third};
    view.apply(surface);
    gesture({10, 10}, {{30, 10}});
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags.front().urls, (QList<QUrl> {second, third}));

    int asked = 0;
    // The preparation goes before the list: urls still holds two files, yet the empty answer means
    // there is nothing to drag.
    surface.prepareURLs = [&] {
        ++asked;
        return QList<QUrl> {};
    };
    view.apply(surface);
    log.clear();
    // The moves are 20 and 30 pixels from the press. The first starts no drag, so the second asks
    // for the files again.
    gesture({10, 10}, {{30, 10}, {40, 10}});
    // The one drag is from the first gesture, as the list was not cleared.
    EXPECT_EQ(drags.size(), 1u);
    // Nothing to drag is no failure: the press goes on, and ends as a click.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(log, std::vector<std::string> {"click"});
}

TEST_F(FileDragViewTest, failingPreparationIsReportedOnceAndEndsThePress) {
    int asked = 0;
    DragSurface surface = recording();
    // The return type has to be written out, since a lambda that only throws would be taken to
    // return void.
    surface.prepareURLs = [&]() -> QList<QUrl> {
        ++asked;
        throw std::runtime_error("the copy is not ready");
    };
    view.apply(surface);
    // All four moves are far enough to start a drag. After the first failure the rest of the press
    // is ignored, otherwise the same error would be reported four times.
    gesture({10, 10}, {{20, 10}, {30, 10}, {40, 10}, {50, 10}});

    EXPECT_EQ(asked, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(what(errors.front()), "the copy is not ready");
    EXPECT_TRUE(drags.empty());
    // Neither a drag nor a click.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(view.dragInProgress());
}

TEST_F(FileDragViewTest, fileRefusedByTheCheckIsNotOffered) {
    const QUrl second = file(u"截图 2.png"_s);
    DragSurface surface = recording();
    // The check refuses a file by throwing; returning normally accepts it.
    surface.validateURL = [&](const QUrl& url) {
        if (url == source) {
            throw std::runtime_error("the recording changed");
        }
    };

    // Refusing the only file refuses the drag.
    view.apply(surface);
    // The second move shows that a refused drag is not tried again within the same press, as the
    // error count stays at 1.
    gesture({10, 10}, {{30, 10}, {40, 10}});
    EXPECT_TRUE(drags.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(what(errors.front()), "the recording changed");
    EXPECT_TRUE(log.empty());

    // Beside another file, only the refused one stays behind.
    errors.clear();
    surface.urls = {source, second};
    view.apply(surface);
    gesture({10, 10}, {{30, 10}, {40, 10}});
    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags.front().urls, QList<QUrl> {second});
    // The refused file is still reported, even though the drag goes ahead with the other one.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(FileDragViewTest, fileGoneFromDiskIsNotOffered) {
    ASSERT_TRUE(QFile::remove(source.toLocalFile()));

    view.apply(recording());
    gesture({10, 10}, {{30, 10}, {40, 10}});
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(log.empty());
    ASSERT_EQ(errors.size(), 1u);
    try {
        // The error is thrown again to check its type as well as its code: callers can tell a
        // missing file from other failures.
        std::rethrow_exception(errors.front());
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
    } catch (...) {
        ADD_FAILURE() << "a missing file is reported as a file error";
    }

    // With no one to tell, nothing at all happens.
    DragSurface silent = recording();
    // Calling an empty std::function would throw, so the view has to look before it reports.
    silent.onError = nullptr;
    view.apply(silent);
    gesture({10, 10}, {{30, 10}});
    EXPECT_TRUE(drags.empty());
    EXPECT_TRUE(log.empty());
}

TEST_F(FileDragViewTest, dragPictureIsTheImageCentredInTheViewWithTheHotSpotAtThePress) {
    struct Case {
        const char* name;
        QSize image;
        QRect drawn; // where the image lands in a 100 × 100 view
    };
    // The target is 96 × 96; the drawn size is centred in the whole bounds.
    const std::vector<Case> cases {
        {"wide", {200, 50}, QRect(2, 38, 96, 24)},
        {"tall", {50, 200}, QRect(38, 2, 24, 96)},
        {"small, enlarged", {10, 20}, QRect(26, 2, 48, 96)},
    };
    // The image is scaled to fit the target, up or down, keeping its proportions. For 200 × 50 the
    // factor is 96 / 200 = 0.48, giving 96 × 24 at x = (100 - 96) / 2 = 2 and y = (100 - 24) / 2 =
    // 38. For 10 × 20 it is 96 / 20 = 4.8, giving 48 × 96 at x = 26.
    for (const Case& c : cases) {
        DragSurface surface = recording();
        surface.image = solid(c.image.width(), c.image.height(), Qt::red);
        view.apply(surface);
        drags.clear();
        gesture({12, 34}, {{30, 40}});
        ASSERT_EQ(drags.size(), 1u) << c.name;
        const QImage& picture = drags.front().picture;
        ASSERT_EQ(picture.size(), QSize(100, 100)) << c.name;
        // The hot spot is the press point and not (30, 40), where the drag began, so the picture
        // does not jump under the pointer.
        EXPECT_EQ(drags.front().hotSpot, QPoint(12, 34)) << c.name;
        // The probes stay 2 pixels away from the edge on both sides, where scaling may blend the
        // colours.
        const QRect inside = c.drawn.adjusted(2, 2, -2, -2);
        const QRect outside = c.drawn.adjusted(-2, -2, 2, 2);
        for (const QPoint& p : {inside.topLeft(), inside.bottomRight(), inside.center()}) {
            EXPECT_EQ(picture.pixelColor(p), QColor(Qt::red)) << c.name << " at " << p.x() << "," << p.y();
        }
        for (const QPoint& p : {outside.topLeft(), outside.bottomRight(), QPoint(outside.left(), inside.center().y()),
                                QPoint(inside.center().x(), outside.bottom())}) {
            // For the wide image the widened rectangle runs from (0, 36) to (99, 63) and just
            // fits. The check matters for a case whose rectangle would reach beyond the picture.
            if (QRect(0, 0, 100, 100).contains(p)) {
                EXPECT_EQ(picture.pixelColor(p).alpha(), 0) << c.name << " at " << p.x() << "," << p.y();
            }
        }
    }
}

TEST_F(FileDragViewTest, severalFilesStackTheirPicturesUpToALimit) {
    struct Case {
        int files;
        // How much the stack adds to width and height: 3 pixels for each picture after the first.
        // Three files give 6; eight files are capped by maxLayers.
        int spread;
    };
    for (const Case& c : {Case {1, 0}, Case {3, 6}, Case {8, 3 * (DragPicture::maxLayers - 1)}}) {
        DragSurface surface = recording();
        surface.image = solid(100, 100, Qt::blue);
        surface.urls.clear();
        for (int i = 0; i < c.files; ++i) {
            surface.urls.append(file(u"f%1.png"_s.arg(i)));
        }
        view.apply(surface);
        drags.clear();
        gesture({10, 10}, {{30, 10}});
        ASSERT_EQ(drags.size(), 1u) << c.files;
        // The limit applies to the pictures alone; all the files are still offered.
        EXPECT_EQ(drags.front().urls.size(), c.files);
        const QImage& picture = drags.front().picture;
        EXPECT_EQ(picture.size(), QSize(100 + c.spread, 100 + c.spread)) << c.files;
        // The first file's picture is the view's own frame, at the bottom left.
        EXPECT_EQ(drags.front().hotSpot, QPoint(10, 10 + c.spread)) << c.files;
        // With three files this is (3, 103), in the last drawn row of the first picture: its frame
        // starts 6 lower, and the image ends 2 pixels above the bottom of the frame.
        EXPECT_EQ(picture.pixelColor(3, 99 + c.spread - 2), QColor(Qt::blue)) << c.files;
        if (c.spread > 0) {
            // Each further picture sits 3 right and 3 higher.
            EXPECT_EQ(picture.pixelColor(3, 1).alpha(), 0) << c.files;
            // With three files this is (9, 3). The topmost picture's image starts at (8, 2) and
            // the one before it at (5, 5), so only the last layer covers this point.
            EXPECT_EQ(picture.pixelColor(c.spread + 3, 3), QColor(Qt::blue)) << c.files;
        }
    }
}

TEST_F(FileDragViewTest, withoutAnImageTheDragShowsTheFileIcon) {
    DragSurface surface = recording();
    surface.label = u"截图"_s;
    view.apply(surface);
    gesture({10, 10}, {{30, 10}});
    ASSERT_EQ(drags.size(), 1u);
    const QImage& picture = drags.front().picture;
    ASSERT_EQ(picture.size(), QSize(100, 100));
    // Any pixel that is not fully clear counts, which keeps the test independent of how the icon
    // looks.
    int opaque = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            opaque += picture.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(opaque, 0);
}

TEST_F(FileDragViewTest, traceIsWrittenOnlyWhenTheVariableIsExactlyOne) {
    struct Case {
        std::optional<QString> value;
        bool traces;
    };
    const std::vector<Case> cases {
        {std::nullopt, false}, {u"true"_s, false}, {u"01"_s, false}, {u""_s, false}, {u" 1"_s, false}, {u"1"_s, true},
    };
    view.apply(recording());
    for (const Case& c : cases) {
        // Each case has a TestHome of its own. The variable is set before the capture starts and
        // before the view sees the press.
        TestHome home;
        home.setEnvironment("TARNWICK_TRACE", c.value);
        StderrCapture capture;
        // The two gestures differ only in the drop result, which the trace prints as a number:
        // Qt::CopyAction is 1 and Qt::IgnoreAction is 0.
        dropAction = Qt::CopyAction;
        gesture({10, 10}, {{30, 10}});
        dropAction = Qt::IgnoreAction;
        gesture({10, 10}, {{30, 10}});
        const QByteArray text = capture.finish();
        const QString name = c.value ? u"\""_s + *c.value + u"\""_s : u"unset"_s;
        if (!c.traces) {
            // The whole text is searched here, so a trace that does not start its line would be
            // found too.
            EXPECT_FALSE(text.contains("Tarnwick transfer")) << name.toStdString() << ": " << text.toStdString();
            continue;
        }
        EXPECT_EQ(traceLines(text), (QByteArrayList {
                                        "Tarnwick transfer: mouseDown ready=true count=1",
                                        "Tarnwick transfer: drag started count=1",
                                        "Tarnwick transfer: drag ended operation=1",
                                        "Tarnwick transfer: mouseDown ready=true count=1",
                                        "Tarnwick transfer: drag started count=1",
                                        "Tarnwick transfer: drag ended operation=0",
                                    }));
    }
}

TEST_F(FileDragViewTest, pressTraceCountsTheFilesTheViewHolds) {
    const QUrl second = file(u"截图 2.png"_s);
    struct Case {
        const char* name;
        std::optional<QUrl> url;
        QList<QUrl> urls;
        bool prepares;
        QByteArray expected;
    };
    const std::vector<Case> cases {
        {"nothing", std::nullopt, {}, false, "Tarnwick transfer: mouseDown ready=false count=0"},
        {"one", source, {}, false, "Tarnwick transfer: mouseDown ready=true count=1"},
        {"list over one", source, {source, second}, false, "Tarnwick transfer: mouseDown ready=true count=2"},
        // A preparation is only asked once a drag starts.
        {"prepared", std::nullopt, {}, true, "Tarnwick transfer: mouseDown ready=false count=0"},
    };
    TestHome home;
    home.setEnvironment("TARNWICK_TRACE", u"1"_s);
    for (const Case& c : cases) {
        DragSurface surface = recording();
        surface.url = c.url;
        surface.urls = c.urls;
        if (c.prepares) {
            // The prepared file must not show in the count, which stays 0 although a drag would
            // find one file.
            surface.prepareURLs = [this] { return QList<QUrl> {source}; };
        }
        view.apply(surface);
        StderrCapture capture;
        // Without a move there is no drag, so the press line has to be the only trace.
        press(view, {10, 10});
        release(view, {10, 10});
        EXPECT_EQ(traceLines(capture.finish()), QByteArrayList {c.expected}) << c.name;
    }
}

TEST_F(FileDragViewTest, updatesKeepAPressAndADragInProgress) {
    const QUrl second = file(u"截图 2.png"_s);
    view.apply(recording());
    press(view, {10, 10});
    DragSurface changed = recording();
    changed.url = second;
    // The surface changes between press and move. The press must survive this, and the drag must
    // take the files of the newer surface.
    view.apply(changed);
    bool stillDragging = false;
    duringDrag = [&] {
        DragSurface later = recording();
        later.dragChanged = [&](bool dragging) { log.push_back(dragging ? "other true" : "other false"); };
        // Applied from inside the running drag. The view has to keep the callback it announced the
        // start to, or the log would end with \"other false\".
        view.apply(later);
        stillDragging = view.dragInProgress();
    };
    move(view, {30, 10});
    release(view, {30, 10});

    ASSERT_EQ(drags.size(), 1u);
    EXPECT_EQ(drags.front().urls, QList<QUrl> {second});
    EXPECT_TRUE(stillDragging);
    // The owner told of the start is the one told of the end.
    EXPECT_EQ(log, (std::vector<std::string> {"dragChanged true", "exec", "dragChanged false", "dragEnded"}));
}

TEST_F(FileDragViewTest, viewRemovedDuringTheDragStillEndsItForTheOwner) {
    auto* doomed = new FileDragView;
    doomed->resize(100, 100);
    doomed->show();
    doomed->apply(recording());
    // A QPointer becomes null when its object is deleted, so the deletion can be checked without
    // touching the old pointer.
    const QPointer<FileDragView> watch(doomed);
    doomed->execDrag = [&](QDrag& drag) {
        log.push_back("exec");
        EXPECT_EQ(drag.mimeData()->urls(), QList<QUrl> {source});
        // Control returns from here into the code of a view that no longer exists. Whatever is
        // still needed to tell the owner of the end must therefore be held outside the view.
        delete doomed;
        return Qt::CopyAction;
    };
    press(*doomed, {10, 10});
    // No release follows, since there is no view left to send it to.
    move(*doomed, {30, 10});
    EXPECT_TRUE(watch.isNull());
    // dragEnded cannot appear here: the fixture listens to that signal on its own view only.
    EXPECT_EQ(log, (std::vector<std::string> {"dragChanged true", "exec", "dragChanged false"}));
}

TEST_F(FileDragViewTest, accessibleNameFollowsTheLabelAndTheClick) {
    const QString opens = VorLocalization::text(u"文件，可点击打开或拖出"_s);
    const QString edits = VorLocalization::text(u"截图，可拖出文件；点击铅笔按钮编辑"_s);
    // If both texts were the same, the cases below could not tell which one the view had chosen.
    ASSERT_NE(opens, edits);
    struct Case {
        const char* name;
        std::optional<QString> label;
        bool clicks;
        QString expected;
    };
    const std::vector<Case> cases {
        {"click", std::nullopt, true, opens},
        {"no click", std::nullopt, false, edits},
        {"label", u"录屏 3.mov"_s, true, u"录屏 3.mov"_s},
    };
    // A view that was never given a surface is named like one without a click.
    EXPECT_EQ(FileDragView().accessibleName(), edits);
    for (const Case& c : cases) {
        // No file is set, so the name depends on the label and the click alone. A label wins even
        // when there is a click.
        DragSurface surface;
        surface.label = c.label;
        if (c.clicks) {
            surface.click = [] {};
        }
        view.apply(surface);
        EXPECT_EQ(view.accessibleName(), c.expected) << c.name;
    }
}

TEST(DragPicture, imageRectIsFiniteForEmptyImagesAndTinyBounds) {
    const QRectF bounds(0, 0, 100, 100);
    // A side of 0 would make the scale a division by zero, and infinite or undefined numbers would
    // reach the painter.
    for (const QSizeF& image : {QSizeF(0, 50), QSizeF(50, 0), QSizeF(0, 0)}) {
        const QRectF r = DragPicture::imageRect(bounds, image);
        for (qreal v : {r.x(), r.y(), r.width(), r.height()}) {
            EXPECT_TRUE(std::isfinite(v)) << image.width() << "x" << image.height();
        }
        EXPECT_TRUE(bounds.contains(r.center()));
        EXPECT_GE(r.width(), 0);
        EXPECT_GE(r.height(), 0);
    }
    // A view too small for the inset draws nothing, not a mirrored image.
    const QRectF tiny = DragPicture::imageRect(QRectF(0, 0, 3, 3), QSizeF(10, 10));
    EXPECT_TRUE(tiny.isEmpty());
    EXPECT_GE(tiny.width(), 0);

    // A zero-sized image is no image: the label shows instead.
    QImage canvas(60, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    DragPicture::paint(painter, QRectF(0, 0, 60, 40), QImage(0, 40, QImage::Format_ARGB32), u"x"_s, true, palette);
    painter.end();
    // White comes from the label box, filled with the palette's window colour. The canvas started
    // clear, so drawing nothing would leave this pixel transparent.
    EXPECT_EQ(canvas.pixelColor(4, 20), QColor(Qt::white));
}

TEST(DragPicture, labelBoxUsesTheThemeAndDimsTheTextWithoutAFile) {
    struct Case {
        const char* name;
        QColor window;
        QColor fill;
        bool hasFile;
        QColor text;
    };
    // Blue and green are far apart in their channels, so the pixel counts below can tell which
    // text colour was used.
    const QColor normal(0, 0, 255);
    const QColor disabled(0, 200, 0);
    const std::vector<Case> cases {
        {"light with file", Qt::white, QColor(0xFF, 0xFF, 0xFF), true, normal},
        {"light without file", Qt::white, QColor(0xFF, 0xFF, 0xFF), false, disabled},
        {"dark", QColor(0x20, 0x20, 0x20), QColor(0x32, 0x36, 0x30), true, normal},
    };
    for (const Case& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Window, c.window);
        palette.setColor(QPalette::Active, QPalette::WindowText, normal);
        // Only the Disabled group gets the second colour, so finding it in the picture shows that
        // the text was taken from that group.
        palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
        QImage canvas(160, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        DragPicture::paint(painter, QRectF(0, 0, 160, 40), QImage(), u"HHHHHHHH"_s, c.hasFile, palette);
        painter.end();

        // The point lies inside the box but beside the text, so it shows the bare fill.
        EXPECT_EQ(canvas.pixelColor(6, 20), c.fill) << c.name;
        // The rounded corner leaves the very corner clear.
        EXPECT_EQ(canvas.pixelColor(1, 1).alpha(), 0) << c.name;
        int normalPixels = 0;
        int disabledPixels = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const QColor p = canvas.pixelColor(x, y);
                // A pixel counts only if one channel leads both others by more than 100. Neither
                // fill can pass: white has equal channels, and the dark one differs by 6 at most.
                // Soft glyph edges count only when the text colour is strong enough.
                normalPixels += p.blue() > p.red() + 100 && p.blue() > p.green() + 100 ? 1 : 0;
                disabledPixels += p.green() > p.red() + 100 && p.green() > p.blue() + 100 ? 1 : 0;
            }
        }
        // The expected colour must cover more than a few stray pixels, while the other one must
        // not appear at all.
        EXPECT_GT(c.text == normal ? normalPixels : disabledPixels, 10) << c.name;
        EXPECT_EQ(c.text == normal ? disabledPixels : normalPixels, 0) << c.name;
    }
}

TEST(DragPicture, nothingIsDrawnWithoutImageOrLabel) {
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    DragPicture::paint(painter, QRectF(0, 0, 40, 40), QImage(), std::nullopt, true, QPalette());
    // Painting is ended before the canvas is compared, so no painter is still active on it.
    painter.end();
    QImage clear(40, 40, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // QImage compares contents, so a single touched pixel would make the two differ.
    EXPECT_EQ(canvas, clear);
}
