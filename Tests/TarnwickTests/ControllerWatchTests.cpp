#include "ControllerFixture.h"

#include "Menus/ControllerWatch.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// QObject::receivers, which Qt keeps protected, read from outside.
struct SignalPeek : QObject {
    using QObject::receivers;
};

int receiversOfChanged(const QObject& object) {
    return (object.*(&SignalPeek::receivers))(SIGNAL(changed()));
}

struct WatchedImages : HidingCardsApp {
    // An image listed the way opening lists one: attached, then listed.
    std::shared_ptr<ImageDocument> open() {
        auto document = DocumentFixtures::document(clock);
        controller().attach(document);
        controller().documents.push_back(document);
        return document;
    }
};

}  // namespace

TEST(ControllerWatch, aChangeOfOneImageAmongManyCostsOneConnectionPerImageWhateverTheWatchers) {
    WatchedImages fixture;
    std::vector<std::shared_ptr<ImageDocument>> images;
    for (int i = 0; i < 200; ++i) {
        images.push_back(fixture.open());
    }
    ControllerWatch menu(fixture.controller());
    ControllerWatch status(fixture.controller());
    QSignalSpy told(&menu, &ControllerWatch::changed);

    // The controller changes as images come and go; no watcher follows the
    // images one by one, so none of them gains a connection.
    images.push_back(fixture.open());
    emit fixture.controller().changed();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return told.count() >= 1; }));
    for (const auto& image : images) {
        ASSERT_EQ(receiversOfChanged(*image), 1);
    }
    EXPECT_EQ(receiversOfChanged(fixture.controller()), 2);

    // One image's own change reaches the watchers through the controller, once per turn.
    told.clear();
    images[17]->setNotice(u"已复制图片"_s);
    images[17]->setNotice(u"正在准备复制…"_s);
    ASSERT_TRUE(waitUntil([&] { return told.count() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 1);
}
