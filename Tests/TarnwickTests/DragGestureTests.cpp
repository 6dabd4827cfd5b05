/*
 * Drives a drag gesture through press, move, release and finishDrag, checking the files, errors
 * and state that result. A press arms the gesture, and a move far enough from it asks the surface
 * for files. Files to offer lead to dragging, errors without a file lead to idle, and an empty
 * list leaves the press going. After a drag or a failure, moves do nothing until the next press.
 */
#include "DragOut/DragGesture.h"
#include "DragOut/DragSurface.h"

#include "Platform/FileError.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

class DragGestureTest : public ::testing::Test {
protected:
    // Writes the file as well as naming it, because a move reports a URL with no file behind it as
    // an error instead of offering it.
    QUrl file(const QString& name) {
        const QString path = directory.filePath(name);
        writeFile(path, "x");
        return QUrl::fromLocalFile(path);
    }

    // Rethrows the stored exception, the only way to reach its message. The pointer must not be
    // null, and an exception outside std::exception passes on to the caller.
    std::string what(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }

    // Each test has its own fixture, so its files start from an empty directory, which is removed
    // when the test ends.
    QTemporaryDir directory;
    DragGesture gesture;
};

}  // namespace

TEST_F(DragGestureTest, startsOnlyBeyondFourPixelsInAStraightLine) {
    struct Case {
        QPointF offset;
        bool starts;
    };
    // Exactly four pixels is still a press, in either direction. The last row just passes: √(2 ×
    // 2.83²) is about 4.002.
    const std::vector<Case> cases {
        {{4, 0}, false},
        {{4.01, 0}, true},
        {{0, -4}, false},
        {{0, -4.01}, true},
        // Over four across plus down, yet 3.99 in a straight line.
        {{2.82, 2.82}, false},
        {{2.83, 2.83}, true},
    };
    DragSurface surface;
    surface.url = file(u"a.png"_s);
    // A start away from the origin shows that the distance is measured from the press and not from
    // (0, 0).
    const QPointF start(20, 30);
    for (const Case& c : cases) {
        gesture.press(start);
        const DragGesture::Movement movement = gesture.move(start + c.offset, surface);
        EXPECT_EQ(!movement.files.isEmpty(), c.starts) << c.offset.x() << "," << c.offset.y();
        EXPECT_EQ(gesture.state(), c.starts ? DragGesture::State::dragging : DragGesture::State::pressed);
        // Runs for the cases that stayed pressed too; the press at the top of the loop begins each
        // case anew.
        gesture.finishDrag();
    }
}

TEST_F(DragGestureTest, takesTheFileListInOrderOfPrecedence) {
    const QUrl one = file(u"one.png"_s);
    const QUrl two = file(u"two.png"_s);
    const QUrl three = file(u"three.png"_s);
    const QUrl prepared = file(u"prepared.png"_s);
    struct Case {
        const char* name;
        std::optional<QUrl> url;
        QList<QUrl> urls;
        // No value means the surface has no preparation at all, while an empty list is a
        // preparation that ran and found nothing. The two differ: the first falls back to urls or
        // url, the second does not.
        std::optional<QList<QUrl>> prepareResult;
        QList<QUrl> expected;
    };
    const std::vector<Case> cases {
        {"urls win over url", one, {two, three}, std::nullopt, {two, three}},
        {"url alone", one, {}, std::nullopt, {one}},
        {"prepared wins over both", one, {two}, QList<QUrl> {prepared}, {prepared}},
        {"an empty preparation is final", one, {two}, QList<QUrl> {}, {}},
        {"nothing to drag", std::nullopt, {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        DragSurface surface;
        surface.url = c.url;
        surface.urls = c.urls;
        if (c.prepareResult) {
            surface.prepareURLs = [result = *c.prepareResult] { return result; };
        }
        gesture.press({0, 0});
        const DragGesture::Movement movement = gesture.move({10, 0}, surface);
        EXPECT_EQ(movement.files, c.expected) << c.name;
        EXPECT_TRUE(movement.errors.isEmpty()) << c.name;
        // Without files the press goes on, quietly.
        EXPECT_EQ(gesture.state(), c.expected.isEmpty() ? DragGesture::State::pressed : DragGesture::State::dragging)
            << c.name;
        EXPECT_EQ(gesture.activeURLs(), c.expected) << c.name;
        gesture.finishDrag();
    }
}

TEST_F(DragGestureTest, failingPreparationIsReportedOnceAndEndsThePress) {
    int asked = 0;
    DragSurface surface;
    surface.url = file(u"a.png"_s);
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    surface.prepareURLs = [&]() -> QList<QUrl> {
        ++asked;
        throw std::runtime_error("export not ready");
    };
    gesture.press({0, 0});
    const DragGesture::Movement first = gesture.move({5, 0}, surface);
    ASSERT_EQ(first.errors.size(), 1);
    EXPECT_EQ(what(first.errors.front()), "export not ready");
    EXPECT_TRUE(first.files.isEmpty());
    // The gesture is idle although the button has not been released, which is what keeps later
    // moves from asking again.
    EXPECT_EQ(gesture.state(), DragGesture::State::idle);

    // Fourteen more moves with the button held, each beyond the threshold, so a gesture still
    // pressed would call the preparation on the first of them.
    for (int x = 6; x < 20; ++x) {
        const DragGesture::Movement later = gesture.move({qreal(x), 0}, surface);
        EXPECT_TRUE(later.errors.isEmpty());
        EXPECT_TRUE(later.files.isEmpty());
    }
    EXPECT_EQ(asked, 1);
    // The failed drag is no click either.
    EXPECT_FALSE(gesture.release());

    // The next press tries again.
    gesture.press({0, 0});
    EXPECT_EQ(gesture.move({5, 0}, surface).errors.size(), 1);
    EXPECT_EQ(asked, 2);
}

TEST_F(DragGestureTest, leavesOutRefusedAndMissingFilesAndReportsEach) {
    const QUrl kept = file(u"kept.png"_s);
    const QUrl refused = file(u"refused.png"_s);
    const QUrl missing = file(u"missing.png"_s);
    // Made and then deleted, so the URL is well formed and only the file is lacking.
    ASSERT_TRUE(QFile::remove(missing.toLocalFile()));

    QList<QUrl> validated;
    DragSurface surface;
    surface.urls = {kept, refused, missing};
    // The check refuses a file by throwing and accepts it by returning. It also records the URLs
    // it sees, to show which files reach it.
    surface.validateURL = [&](const QUrl& url) {
        validated.append(url);
        if (url == refused) {
            throw std::runtime_error("changed behind the card");
        }
    };
    gesture.press({0, 0});
    const DragGesture::Movement movement = gesture.move({0, 9}, surface);
    EXPECT_EQ(movement.files, QList<QUrl> {kept});
    // Errors come in the order of the files they belong to: the refused one, then the missing one.
    // One good file is enough for the drag to start despite both.
    ASSERT_EQ(movement.errors.size(), 2);
    EXPECT_EQ(what(movement.errors[0]), "changed behind the card");
    // Caught by type to read the code and path; the catch-all turns any other exception into a
    // failure with a clear message.
    try {
        std::rethrow_exception(movement.errors[1]);
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileError::Code::fileNoSuchFile);
        EXPECT_EQ(error.path(), missing.toLocalFile());
    } catch (...) {
        ADD_FAILURE() << "a missing file is reported as a file error";
    }
    // A file that is not there is never handed to the check.
    EXPECT_EQ(validated, (QList<QUrl> {kept, refused}));
    EXPECT_EQ(gesture.state(), DragGesture::State::dragging);
    EXPECT_EQ(gesture.activeURLs(), QList<QUrl> {kept});
}

TEST_F(DragGestureTest, dragWithEveryFileRefusedEndsThePressWithOneReport) {
    const QUrl missing = QUrl::fromLocalFile(directory.filePath(u"gone.png"_s));
    DragSurface surface;
    surface.url = missing;
    gesture.press({0, 0});
    // The diagonal of 8 and 8 is about 11.3 pixels, well over the threshold, so the missing file
    // is looked for at this move.
    EXPECT_EQ(gesture.move({8, 8}, surface).errors.size(), 1);
    EXPECT_EQ(gesture.state(), DragGesture::State::idle);
    EXPECT_TRUE(gesture.move({9, 9}, surface).errors.isEmpty());
    EXPECT_FALSE(gesture.release());
}

TEST_F(DragGestureTest, releaseIsAClickOnlyWhenNoDragStarted) {
    DragSurface surface;
    surface.url = file(u"a.png"_s);

    gesture.press({10, 10});
    EXPECT_TRUE(gesture.release());
    EXPECT_EQ(gesture.state(), DragGesture::State::idle);

    gesture.press({10, 10});
    // Three pixels is within the threshold, so the pointer may tremble and the release still
    // counts as a click.
    gesture.move({13, 10}, surface);
    EXPECT_TRUE(gesture.release());

    gesture.press({10, 10});
    // Asserted, since the checks after finishDrag mean nothing unless a drag began.
    ASSERT_FALSE(gesture.move({20, 10}, surface).files.isEmpty());
    gesture.finishDrag();
    EXPECT_EQ(gesture.state(), DragGesture::State::ended);
    // Movements after the drag do nothing until the next press.
    EXPECT_TRUE(gesture.move({40, 10}, surface).files.isEmpty());
    EXPECT_EQ(gesture.state(), DragGesture::State::ended);
    EXPECT_FALSE(gesture.release());

    gesture.press({10, 10});
    EXPECT_EQ(gesture.state(), DragGesture::State::pressed);
    EXPECT_TRUE(gesture.release());
}

TEST_F(DragGestureTest, offersAnAbsoluteFileURLAndRefusesOtherSchemes) {
    file(u"relative.png"_s);
    const QString saved = QDir::currentPath();
    // A relative path resolves against the process's current directory, which other tests share,
    // so it is put back before the results are checked.
    ASSERT_TRUE(QDir::setCurrent(directory.path()));
    const QUrl offered = DragGesture::checkedFile(QUrl::fromLocalFile(u"relative.png"_s), {});
    QDir::setCurrent(saved);
    EXPECT_EQ(offered, QUrl::fromLocalFile(directory.filePath(u"relative.png"_s)));
    // Three slashes mean an empty host followed by an absolute path.
    EXPECT_TRUE(offered.toString().startsWith(u"file:///"_s));

    EXPECT_THROW(DragGesture::checkedFile(QUrl(u"https://example.com/a.png"_s), {}), FileError);
    // An empty URL has no file scheme and is refused like a web address.
    EXPECT_THROW(DragGesture::checkedFile(QUrl(), {}), FileError);
}
