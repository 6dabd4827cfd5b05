/*
 * Checks the home screen in layers. HomeFace turns the inputs into what shows, and HomeLayout
 * turns a size and a face into rectangles. HomeViewModel keeps the face in step with the
 * controller and announces changes. HomeView and its stage are sent events, grabbed as images and
 * compared with those faces and rectangles. Tests that write receiving state directly emit the
 * controller's changed signal afterwards so that the view follows. The last tests cover motion:
 * when it plays, and whether partial repaints match a whole drawing.
 */
#include "AppTestSupport.h"
#include "MouseInput.h"

#include "Appearance/AppLocalization.h"
#include "Appearance/AppearanceApplier.h"
#include "Document/ImageDocument.h"
#include "Home/HomeHitButton.h"
#include "Home/HomeLayout.h"
#include "Home/HomeMotion.h"
#include "Home/HomeWindowActivity.h"
#include "Home/HomeStage.h"
#include "Home/HomeView.h"
#include "Home/HomeViewModel.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Windows/QtWindows.h"
#include "Windows/SymbolView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QImage>
#include <QLayout>
#include <QMimeData>
#include <QPaintEvent>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Every title 60 px wide, whatever fonts the machine has.
qreal sixty(const QString&) {
    // 60 plus the pill's padding of 32 is 92, below the minimum, so every pill measured with this
    // is 96 wide and the layout numbers below can be written out exactly.
    return 60;
}

// The point is rounded to the nearest whole pixel. Callers pass view coordinates, so the image
// must have one pixel per unit.
QColor pixel(const QImage& image, QPointF at) {
    return image.pixelColor(at.toPoint());
}

// The inputs that decide what moves and what shows during a drag, a hover or a focus.
HomeInputs state(bool dropTargeted, bool windowActive, bool reduceMotion = false, bool hovered = false,
                 bool focused = false) {
    // Inputs without a parameter here, such as the contrast or the receiving folder, keep the
    // defaults of HomeInputs.
    HomeInputs inputs;
    inputs.dropTargeted = dropTargeted;
    inputs.windowActive = windowActive;
    inputs.reduceMotion = reduceMotion;
    inputs.importHovered = hovered;
    inputs.importFocused = focused;
    return inputs;
}

// Channels within a few steps of each other.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    // A difference equal to the tolerance still counts as near, and alpha is not compared.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A home view of its own, 600 × 380, in front of a controller that was not launched.
struct HomeFixture {
    HomeFixture() {
        QDir().mkpath(app.root());
        view = std::make_unique<HomeView>(app.controller());
        view->resize(600, 380);
        view->ensurePolished();
        // Most fixtures never show their view, so nothing else would polish it or run its layout
        // before a test reads positions and sizes.
        view->layout()->activate();
    }

    AppController& controller() { return app.controller(); }
    // Grabbing renders the view without showing it. RGB32 has no alpha channel, which leaves plain
    // colours to compare.
    QImage grab() const { return view->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The upper area's origin in the view.
    QPointF stageOrigin() const { return QPointF(view->stage()->pos()); }

    // The order of these two members matters: the view is built on the app's controller, and
    // members are destroyed in reverse, so the view goes first.
    IsolatedApp app;
    std::unique_ptr<HomeView> view;
};

}  // namespace

TEST(HomeFace, pillWidthIsTheTitleRoundedUpPlus32AndAtLeast96) {
    // Rounding comes before the padding: 64.01 becomes 65 and then 97, while 64 gives exactly 96.
    // A title of 50 would give 82 and is raised to 96.
    const struct {
        qreal measured;
        qreal width;
    } cases[] = {{0, 96}, {50, 96}, {64, 96}, {64.01, 97}, {70.2, 103}, {120, 152}};
    for (const auto& c : cases) {
        EXPECT_EQ(HomeFace::pillWidth(c.measured), c.width) << c.measured;
    }
}

TEST(HomeFace, dragHoverHoverAndFocusDecideTheHintTheHighlightAndWhatMoves) {
    // The Chinese texts are lookup keys. Expected values go through the same lookup, so the test
    // does not depend on the language in use.
    const QString release = VorLocalization::text(u"松开，放入图片"_s);
    const QString choose = VorLocalization::text(u"选择或者拖动图片"_s);
    const struct {
        const char* name;
        HomeInputs inputs;
        bool animates;
        bool glassPaused;
        std::optional<QString> hint;
        qreal lift;
        qreal scale;
    } cases[] = {
        {"a new window is at rest", state(false, false), false, true, std::nullopt, 0, 1},
        {"an active window moves", state(false, true), true, false, std::nullopt, 0, 1},
        {"reduced motion holds still", state(false, true, true), false, false, std::nullopt, 0, 1},
        {"a drag pauses all but the glass", state(true, true), false, false, release, 5, 1.06},
        {"the drag's hint wins over hover", state(true, true, false, true), false, false, release, 5, 1.06},
        {"hovering the plus", state(false, true, false, true), true, false, choose, 0, 1},
        {"focusing the plus", state(false, false, false, false, true), false, true, choose, 0, 1},
    };
    // In these cases the glass pauses only with an inactive window. The rest stands still under
    // reduced motion or a drag as well, so the two flags can differ: an active window with reduced
    // motion has animates false and glassPaused false.
    for (const auto& c : cases) {
        const HomeFace face = HomeFace::make(c.inputs, sixty);
        EXPECT_EQ(face.animates, c.animates) << c.name;
        EXPECT_EQ(face.glassPaused, c.glassPaused) << c.name;
        EXPECT_EQ(face.hint, c.hint) << c.name;
        // The drop highlight follows the drag alone. The plus is highlighted by hover or focus,
        // even while a drag has taken over the hint.
        EXPECT_EQ(face.dropHighlight, c.inputs.dropTargeted) << c.name;
        EXPECT_EQ(face.glassHighlighted, c.inputs.importHovered || c.inputs.importFocused) << c.name;
        EXPECT_EQ(face.bubbleLift, c.lift) << c.name;
        EXPECT_EQ(face.bubbleScale, c.scale) << c.name;
    }
}

TEST(HomeFace, pillsAndFooterShowTheirTextsAndColours) {
    HomeInputs inputs;
    inputs.receivingLocation = QUrl::fromLocalFile(u"/home/user/Pictures/Screenshots"_s);
    inputs.receivingLocationName = u"Screenshots"_s;
    inputs.inboxStatus = u"正在接收"_s;
    // A measure that grows with the title shows that each pill is sized by its own text: four
    // characters measure 80.4, which rounds up to 81 and gives a width of 113.
    HomeFace face = HomeFace::make(inputs, [](const QString& title) { return title.size() * 20.1; });

    const char16_t* titles[] = {u"截图暂存", u"裁切标注", u"图片压缩", u"提取文字"};
    const QPointF offsets[] = {{-90, -65}, {117, -47}, {-130, 42}, {143, 90}};
    for (int i = 0; i < 4; ++i) {
        // The order of titles and offsets is part of the expectation, since the pills are compared
        // by index.
        const QString title = VorLocalization::text(QString::fromUtf16(titles[i]));
        EXPECT_EQ(face.pills[i].title, title) << i;
        EXPECT_EQ(face.pills[i].offset, offsets[i]) << i;
        EXPECT_EQ(face.pills[i].width, HomeFace::pillWidth(title.size() * 20.1)) << i;
        EXPECT_EQ(face.pills[i].textColor, VorTheme::secondary.withOpacity(0.72)) << i;
    }
    EXPECT_EQ(face.glowOpacity, 1);
    EXPECT_EQ(face.folderTitle, AppLocalization::text(u"systemCaptureLocation"_s));
    EXPECT_NE(face.folderTitle, u"systemCaptureLocation"_s) << "the string table lacks the key";
    EXPECT_EQ(face.locationName, u"Screenshots"_s);
    EXPECT_EQ(face.locationHelp, u"/home/user/Pictures/Screenshots"_s);
    EXPECT_FALSE(face.issue);

    // Increased contrast, a dark appearance, a chosen folder that is not there, an issue.
    inputs.increasedContrast = true;
    // These changes build on the inputs above. The status and the location's name stay set, which
    // is what lets the help fall back to the status once the location is gone.
    inputs.dark = true;
    inputs.receivingMode = ReceivingMode::custom;
    inputs.receivingLocation.reset();
    inputs.receivingIssue = u"无法读取截图目录"_s;
    face = HomeFace::make(inputs, sixty);
    for (const HomePill& pill : face.pills) {
        EXPECT_EQ(pill.textColor, VorTheme::ink);
        EXPECT_EQ(pill.width, 96);
    }
    EXPECT_EQ(face.glowOpacity, 0.5);
    EXPECT_EQ(face.folderTitle, AppLocalization::text(u"customCaptureDirectory"_s));
    EXPECT_NE(face.folderTitle, u"customCaptureDirectory"_s) << "the string table lacks the key";
    EXPECT_EQ(face.locationHelp, u"正在接收"_s) << "without a location the help is the status";
    EXPECT_EQ(face.issue, u"无法读取截图目录"_s);

    // An isolated run watches its own folder, whatever the mode says.
    for (const ReceivingMode mode : {ReceivingMode::system, ReceivingMode::custom}) {
        // The isolated flag outranks the mode, so both modes must give the same title.
        inputs.receivingMode = mode;
        inputs.isolated = true;
        EXPECT_EQ(HomeFace::make(inputs, sixty).folderTitle, VorLocalization::text(u"隔离运行的接收文件夹"_s));
    }
}

TEST(HomeLayout, placesEveryPartAroundACentreFourAboveTheMiddle) {
    HomeFace face = HomeFace::make({}, sixty);
    HomeLayout layout = HomeLayout::make({600, 300}, face);
    // Half of 300 less 4 is 146. The pills, the glow, the bubble and the plus are all placed from
    // this point, so a change to it moves every number below.
    EXPECT_EQ(layout.centre, QPointF(300, 146));
    EXPECT_EQ(layout.glow, QRectF(205, 71, 190, 150));
    // The first pill's offset of (-90, -65) puts its centre at (210, 81). Taking off half of 96 ×
    // 30 gives the corner (162, 66).
    EXPECT_EQ(layout.pills[0], QRectF(162, 66, 96, 30));
    EXPECT_EQ(layout.pills[1].center(), QPointF(417, 99));
    EXPECT_EQ(layout.pills[2].center(), QPointF(170, 188));
    EXPECT_EQ(layout.pills[3].center(), QPointF(443, 236));
    EXPECT_EQ(layout.bubble, QRectF(229, 75, 142, 142));
    // The drawing is 134 wide in a frame of 142, which leaves 4 on each side at rest.
    EXPECT_EQ(layout.bubbleArt, QRectF(233, 79, 134, 134));
    EXPECT_EQ(layout.import, QRectF(334, 176, 54, 54));
    // The hint hangs from the bottom edge, not from the centre: 300 less 18 is 282.
    EXPECT_EQ(layout.hintCentre, QPointF(300, 282));
    // The capsule adds 12 on the left and right of the text and 7 above and below, so 100 × 16
    // becomes 124 × 30 around the same centre.
    EXPECT_EQ(HomeLayout::hintCapsule(layout.hintCentre, {100, 16}), QRectF(238, 267, 124, 30));

    // A drag over home lifts the bubble by 5 and grows it to 1.06 inside its frame.
    face = HomeFace::make(state(true, false), sixty);
    layout = HomeLayout::make({600, 300}, face);
    // The frame is the same as at rest; only the drawing inside it moves and grows.
    EXPECT_EQ(layout.bubble, QRectF(229, 75, 142, 142));
    // 134 × 1.06 is 142.04, and the centre goes from 146 up to 141. The scale has no exact binary
    // form, hence the tolerance.
    EXPECT_NEAR(layout.bubbleArt.width(), 142.04, 1e-9);
    EXPECT_NEAR(layout.bubbleArt.center().y(), 141, 1e-9);
}

TEST(HomeViewModel, announcesOnlyRealChangesAndFollowsTheController) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    HomeViewModel model(app.controller(), sixty);
    int changes = 0;
    QObject::connect(&model, &HomeViewModel::changed, [&] { ++changes; });

    // Both values are what a new model already holds, so setting them again must stay silent.
    model.setWindowActive(false);
    model.setImportHovered(false);
    EXPECT_EQ(changes, 0) << "nothing changed";
    model.setWindowActive(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(model.face().animates);

    // The setter on the controller is enough: the model hears of it without the test emitting
    // anything, and one drag makes one announcement although the hint, the highlight and the
    // motion all change.
    app.controller().setHomeDropTargeted(true);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(model.face().hint, VorLocalization::text(u"松开，放入图片"_s));
    EXPECT_FALSE(model.face().animates);
    // The controller's signal does not say what changed, so the model has to compare before it
    // passes the news on.
    emit app.controller().changed();
    EXPECT_EQ(changes, 2) << "an announcement that changes nothing shown";

    // The issue is written straight into the receiving state, and the signal emitted next is what
    // brings it to the model.
    app.controller().receiving().receivingIssue = u"目录不可用"_s;
    emit app.controller().changed();
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(model.face().issue, u"目录不可用"_s);
}

TEST(HomeView, theBubbleAndThePlusOpenTheOpenPanelForEditing) {
    HomeFixture f;
    HomeHitButton* bubble = f.view->stage()->bubbleButton();
    HomeHitButton* plus = f.view->stage()->importButton();
    EXPECT_EQ(bubble->size(), QSize(142, 142));
    EXPECT_EQ(plus->size(), QSize(54, 54));
    EXPECT_EQ(bubble->toolTip(), VorLocalization::text(u"选择或者拖动图片"_s));
    EXPECT_EQ(bubble->accessibleName(), VorLocalization::text(u"选择图片，或将图片拖入窗口"_s));
    EXPECT_EQ(plus->toolTip(), VorLocalization::text(u"选择或者拖动图片"_s));
    EXPECT_EQ(plus->accessibleName(), VorLocalization::text(u"选择图片"_s));
    EXPECT_EQ(f.view->accessibleName(), VorLocalization::text(u"Vorlane 首页"_s));

    // (71, 71) is the middle of the 142-wide bubble, and (27, 27) below is the middle of the
    // 54-wide plus.
    MouseInput::click(bubble, QPoint(71, 71));
    ASSERT_EQ(f.app.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(f.app.dialogs.openPanels[0].mimeTypes, (QStringList {u"image/png"_s, u"image/jpeg"_s}));
    MouseInput::click(plus, QPoint(27, 27));
    EXPECT_EQ(f.app.dialogs.openPanels.size(), 2u);
    // The plus is round: its frame's corner takes no clicks.
    MouseInput::click(plus, QPoint(2, 2));
    // (2, 2) lies about 35 from the centre, outside the radius of 27, so the count of panels stays
    // at two.
    EXPECT_EQ(f.app.dialogs.openPanels.size(), 2u);
}

TEST(HomeView, hoveringOrFocusingThePlusShowsTheHint) {
    HomeFixture f;
    HomeHitButton* plus = f.view->stage()->importButton();
    EXPECT_FALSE(f.view->model().face().hint);
    EXPECT_TRUE(f.view->stage()->hintRect().isEmpty());

    // sendEvent delivers at once and needs no real pointer or focus, so the face can be read on
    // the next line.
    QEnterEvent enter(QPointF(27, 27), QPointF(27, 27), QPointF(27, 27));
    QCoreApplication::sendEvent(plus, &enter);
    EXPECT_EQ(f.view->model().face().hint, VorLocalization::text(u"选择或者拖动图片"_s));
    EXPECT_TRUE(f.view->model().face().glassHighlighted);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(plus, &leave);
    // The hover has to be gone before the focus is tried, or the hint could not be put down to the
    // focus alone.
    EXPECT_FALSE(f.view->model().face().hint);

    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(plus, &focusIn);
    EXPECT_EQ(f.view->model().face().hint, VorLocalization::text(u"选择或者拖动图片"_s));
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(plus, &focusOut);
    EXPECT_FALSE(f.view->model().face().hint);
}

TEST(HomeView, drawsThePanelGlowPillsBubbleAndHairlineAtRest) {
    HomeFixture f;
    const QImage image = f.grab();
    // The pixel reads below use view coordinates directly, so the test stops here if the image has
    // any other size.
    ASSERT_EQ(image.size(), QSize(600, 380));
    const QColor panel = VorTheme::panel.resolved(f.view->palette());
    const HomeLayout layout = f.view->stage()->layout();
    const QPointF origin = f.stageOrigin();
    const QPointF centre = origin + layout.centre;

    EXPECT_TRUE(near(pixel(image, {3, 3}), panel)) << "the panel colour reaches the edges";
    // 333 rows, numbered 0 to 332, which puts the hairline at row 333.
    EXPECT_EQ(f.view->stage()->height(), 380 - 1 - 46) << "the upper area takes all but the hairline and footer";

    // Right of the bubble only the blue lobe of the glow lies: bluer than the panel.
    const QColor glow = pixel(image, centre + QPointF(80, 0));
    // 80 from the centre is 9 past the bubble's edge at 71 and still inside the glow, which
    // reaches 95. The plus starts lower, so it does not cover this point.
    EXPECT_GE(glow.blue() - glow.red(), 6) << glow.name().toStdString();

    // The bubble's body between its eyes is blue-violet, its left eye white.
    const QColor body = pixel(image, centre);
    EXPECT_GT(body.blue(), 200) << body.name().toStdString();
    EXPECT_LT(body.red(), 190) << body.name().toStdString();
    const QPointF art = origin + layout.bubbleArt.topLeft();
    // The eye is given as fractions of the drawing's side of 134, about (55, 63) from its corner.
    // This matches only at rest, when the drawing is not enlarged.
    const QColor eye = pixel(image, art + QPointF(0.413 * 134, 0.4675 * 134));
    EXPECT_GT(std::min({eye.red(), eye.green(), eye.blue()}), 225) << eye.name().toStdString();

    // Each pill is a faint capsule, darker than the panel by the ink at 5.5 %,
    // standing where its drift holds it until the window is active.
    const HomeMotion::Frame frame = f.view->stage()->motion().frame();
    // The layout holds the resting places and the motion's frame the drift, so the two must be
    // added to find where a pill is drawn.
    for (std::size_t i = 0; i < layout.pills.size(); ++i) {
        const QRectF pill = layout.pills[i].translated(frame.pills[i]);
        // 6 in from the left end at half height is inside the capsule, in the padding beside the
        // title, so the fill is read and not a letter.
        const QColor fill = pixel(image, origin + QPointF(pill.left() + 6, pill.center().y()));
        EXPECT_LT(fill.green(), panel.green() - 5) << fill.name().toStdString();
        EXPECT_GT(fill.green(), panel.green() - 20) << fill.name().toStdString();
    }

    // The hairline in the line colour, 20 in from the sides; no hint, no highlight.
    const QColor line = VorTheme::line.resolved(f.view->palette());
    EXPECT_TRUE(near(pixel(image, {300, 380 - 46 - 1}), line));
    // x = 10 lies in the margin of 20, where the line must not reach.
    EXPECT_TRUE(near(pixel(image, {10, 380 - 46 - 1}), panel));
    EXPECT_TRUE(near(pixel(image, origin + layout.hintCentre - QPointF(60, 0)), panel));
    // The drag test finds the rim of the highlight at this same point.
    EXPECT_TRUE(near(pixel(image, {6, 190}), panel));
}

TEST(HomeView, aDragOverHomeDrawsTheHighlightAndTheReleaseHint) {
    HomeFixture f;
    // Set on the controller and not on the view, so the whole path through the model to the
    // drawing is covered.
    f.controller().setHomeDropTargeted(true);
    const QImage image = f.grab();
    const QColor panel = VorTheme::panel.resolved(f.view->palette());

    // The accent rim 5 in from every edge, and nothing outside it.
    for (const QPoint at : {QPoint(6, 190), QPoint(593, 190), QPoint(300, 6), QPoint(300, 373)}) {
        // The four points mirror each other: pixels run to 599 and 379, so 593 and 373 are as far
        // from their edges as 6 is. The rim is told by being much bluer than red, without fixing
        // its exact colour.
        const QColor rim = pixel(image, at);
        EXPECT_GT(rim.blue() - rim.red(), 60) << at.x() << "," << at.y() << " " << rim.name().toStdString();
    }
    EXPECT_TRUE(near(pixel(image, {2, 190}), panel));

    // The hint capsule in the raised surface colour.
    const QRectF capsule = f.view->stage()->hintRect().translated(f.stageOrigin());
    ASSERT_FALSE(capsule.isEmpty());
    // The same 18 above the stage's bottom as in the layout test, moved into the view's
    // coordinates.
    EXPECT_NEAR(capsule.center().y(), f.stageOrigin().y() + f.view->stage()->height() - 18, 0.5);
    const QColor surface = VorTheme::surface.resolved(f.view->palette());
    // Half the height in from the left is where the round end meets the straight top edge. 3 down
    // from there is inside the capsule and above its text.
    EXPECT_TRUE(near(pixel(image, capsule.topLeft() + QPointF(capsule.height() / 2, 3)), surface))
        << pixel(image, capsule.topLeft() + QPointF(capsule.height() / 2, 3)).name().toStdString();
}

TEST(HomeView, theFooterNamesTheFolderAndWarnsOnlyWithAnIssue) {
    HomeFixture f;
    // The fixture's run is isolated: its folder is its own, in either mode.
    ASSERT_TRUE(f.controller().isolated());
    // Because of the isolation, switching the mode further down must leave this title as it is.
    const QString isolatedTitle = VorLocalization::text(u"隔离运行的接收文件夹"_s);
    EXPECT_EQ(f.view->folderTitle()->text(), isolatedTitle);
    EXPECT_EQ(f.view->location()->text(), f.controller().receivingLocationName());
    EXPECT_TRUE(f.view->issueSymbol()->isHidden());

    f.controller().receiving().receivingMode = ReceivingMode::custom;
    f.controller().receiving().receivingIssue = u"无法读取截图目录"_s;
    emit f.controller().changed();
    EXPECT_EQ(f.view->folderTitle()->text(), isolatedTitle);
    EXPECT_FALSE(f.view->issueSymbol()->isHidden());
    EXPECT_EQ(f.view->issueSymbol()->toolTip(), u"无法读取截图目录"_s);

    // A long location is shortened in its middle instead of pushing the row wider.
    f.controller().receiving().inboxStatus = QString(200, u'长') + u"尾"_s;
    // With the issue cleared the symbol has no warning to show, and the label is tested with the
    // long text alone. That text ends in a different character, which proves that its end survives
    // the shortening.
    f.controller().receiving().receivingIssue.reset();
    emit f.controller().changed();
    // The view is not shown, so the layout is run by hand. The shortened text depends on the width
    // the label gets from it.
    f.view->layout()->activate();
    const QString shown = f.view->location()->shownText();
    EXPECT_TRUE(shown.contains(u'…')) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(u"尾"_s)) << shown.toStdString();
    // The label must end before the right margin of 20 in a view 600 wide.
    EXPECT_LE(f.view->location()->geometry().right(), 600 - 20);
}

TEST(HomeView, theFooterWarningCountsTheSkippedScreenshotsAndAClickListsThem) {
    HomeFixture f;
    f.controller().receiving().receivingIssue = u"无法读取截图目录"_s;
    // Each entry pairs a file's name with the reason it was skipped; both come back in the alert's
    // list below.
    f.controller().receiving().skippedCaptures = {{u"a.png"_s, u"not UTF-8"_s}, {u"b.png"_s, u"a link"_s}};
    emit f.controller().changed();
    const QString count = VorLocalization::text(u"%1$@ 个截图或录屏未能接收"_s, {2});
    EXPECT_FALSE(f.view->issueSymbol()->isHidden());
    // The count comes first and the folder's issue follows on a line of its own.
    EXPECT_EQ(f.view->issueSymbol()->toolTip(), count + u"\n无法读取截图目录"_s);
    EXPECT_EQ(f.view->issueSymbol()->accessibleName(), f.view->issueSymbol()->toolTip());

    MouseInput::click(f.view->issueSymbol(), QPoint(6, 6));
    ASSERT_EQ(f.app.dialogs.alerts.size(), 1u);
    EXPECT_EQ(f.app.dialogs.alerts[0].message, count);
    EXPECT_EQ(f.app.dialogs.alerts[0].informativeText,
              VorLocalization::text(u"%1$@：%2$@"_s, {u"a.png"_s, u"not UTF-8"_s}) + u'\n' +
                  VorLocalization::text(u"%1$@：%2$@"_s, {u"b.png"_s, u"a link"_s}));
    // Looked at: the count goes, the folder's own issue stays.
    EXPECT_TRUE(f.controller().receiving().skippedCaptures.empty());
    EXPECT_EQ(f.view->issueSymbol()->toolTip(), u"无法读取截图目录"_s);
    // After the first click only the folder's issue is left, and there is nothing to list, so the
    // number of alerts stays at one.
    MouseInput::click(f.view->issueSymbol(), QPoint(6, 6));
    EXPECT_EQ(f.app.dialogs.alerts.size(), 1u) << "a warning of the folder alone opens nothing";
}

TEST(HomeView, followsTheDesktopOnMotionContrastAndTransparency) {
    HomeFixture f;
    // No connection exists under this name, so the object is not connected to a bus and the
    // settings come only from the calls below.
    AppearanceApplier desktop(QDBusConnection(u"no-desktop-bus"_s));
    f.view->followDesktop(desktop);
    HomeStage& stage = *f.view->stage();
    // Motion needs an active window and a shown stage. The view is never shown here, so both are
    // set by hand and stay set, leaving reduced motion as the only thing that stops it.
    f.view->model().setWindowActive(true);
    stage.motion().setShown(true);
    EXPECT_TRUE(stage.motion().playing()) << "an active window plays without a desktop's wishes";

    // The steps build on each other: each one changes a single key, and the other keeps its value
    // from the step before. The second step thus checks that contrast leaves reduced motion alone.
    const struct {
        const char* name;
        QString key;
        uint value;
        bool reduceMotion;
        bool contrast;
    } steps[] = {
        {"reduced motion", u"reduced-motion"_s, 1, true, false},
        {"and higher contrast", u"contrast"_s, 1, true, true},
        {"motion again", u"reduced-motion"_s, 0, false, true},
        {"standard contrast", u"contrast"_s, 0, false, false},
    };
    for (const auto& step : steps) {
        desktop.setPortalSetting(step.key, step.value);
        const HomeInputs& inputs = f.view->model().inputs();
        EXPECT_EQ(inputs.reduceMotion, step.reduceMotion) << step.name;
        EXPECT_EQ(inputs.increasedContrast, step.contrast) << step.name;
        EXPECT_EQ(inputs.reduceTransparency, step.contrast) << step.name << ": transparency follows contrast";
        EXPECT_EQ(stage.motion().playing(), !step.reduceMotion) << step.name;
        EXPECT_EQ(f.view->model().face().pills[0].textColor,
                  step.contrast ? VorTheme::ink : VorTheme::secondary.withOpacity(0.72))
            << step.name;
        if (step.reduceMotion) {
            // Stopping is not enough: the frame has to equal a default one, or elements would
            // freeze in the middle of their drift.
            EXPECT_EQ(stage.motion().frame(), HomeMotion::Frame {}) << step.name << ": everything at rest";
        }
    }
}

TEST(HomeView, repaintsOnlyWhileShownInAnActiveWindowAndStopsWhenHidden) {
    HomeFixture f;
    // The offscreen platform has no focus to speak of: the test says whether the window is active.
    f.view->activity().stop();
    // Without its callback the activity watcher cannot overwrite the value that the test sets
    // next.
    f.view->activity().changed = nullptr;
    HomeMotion& motion = f.view->stage()->motion();
    f.view->model().setWindowActive(true);
    EXPECT_FALSE(motion.playing()) << "a view never shown draws nothing";
    f.view->show();
    EXPECT_TRUE(motion.playing());
    // Each tick repaints what moves: wait for two of them.
    int ticks = 0;
    QObject::connect(&motion, &HomeMotion::tick, [&] { ++ticks; });
    // Playing is only a state; counted ticks prove that the timer really runs.
    EXPECT_TRUE(waitUntil([&] { return ticks >= 2; }, 10000));
    f.view->hide();
    EXPECT_FALSE(motion.playing()) << "hidden";
    f.view->show();
    EXPECT_TRUE(motion.playing());
    // The "＋" glyph may still finish a short change of size before the timer rests.
    f.view->model().setWindowActive(false);
    // Hiding stops the motion at once, but going inactive may take a moment, hence a wait here and
    // a plain check after hide().
    EXPECT_TRUE(waitUntil([&] { return !motion.playing(); }, 10000)) << "inactive";
}

// A frame repaints only what it changed, and the pieces repainted frame after
// frame add up to the frame drawn whole: nothing is left behind where an
// element stood before.
TEST(HomeView, eachFrameRepaintsOnlyWhatChangedAndThePiecesAddUpToTheWholeFrame) {
    IsolatedApp app;
    QDir().mkpath(app.root());
    HomeViewModel model(app.controller(), sixty);
    // The test owns the clock. Between steps it stands still, so a frame drawn in pieces and one
    // drawn whole show the same moment.
    double now = 1000;
    HomeStage stage(model, nullptr, [&] { return now; });
    stage.resize(600, 334);
    model.setWindowActive(true);
    // What each paint of the stage was asked to cover.
    struct PaintSpy final : QObject {
        QRegion painted;
        // Several paints may arrive for one step, so their regions are joined. Returning false
        // lets the stage go on and paint.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                painted += static_cast<QPaintEvent*>(event)->region();
            }
            return false;
        }
    } spy;
    stage.installEventFilter(&spy);
    stage.show();
    // The first paint after showing belongs to the window appearing. Waiting for it keeps it out
    // of the first step's region.
    ASSERT_TRUE(waitUntil([&] { return !spy.painted.isEmpty(); }, 10000));
    const auto whole = [&] {
        QImage image(stage.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with undefined contents, which would spoil the comparison of two
        // images wherever the stage leaves pixels uncovered.
        image.fill(Qt::transparent);
        stage.render(&image);
        return image;
    };
    // This image is never cleared afterwards. Whatever a step fails to repaint stays visible in it
    // and breaks the comparison with the whole frame.
    QImage pieced = whole();
    // Moves the clock on, lets the motion's next tick repaint, and draws what it repainted into `pieced`.
    const auto step = [&](double seconds) {
        // Rendering into an image sends the stage paint events too, so the region left by the last
        // comparison has to be dropped before a new step is recorded.
        spy.painted = QRegion();
        // The clock moves before the tick, so that the repaint is worked out for the new time.
        now += seconds;
        emit stage.motion().tick();
        // The tick only asks for a repaint, which arrives later through the event loop.
        EXPECT_TRUE(waitUntil([&] { return !spy.painted.isEmpty(); }, 10000));
        // The region's corner lands at the offset given.
        stage.render(&pieced, spy.painted.boundingRect().topLeft(), spy.painted);
        // Returned as a copy, so the whole drawing made next cannot widen it.
        return spy.painted;
    };
    const QRect everything = stage.motionArea();
    // The seconds add up: the steps fall 0.001, 0.401, 3.301, 3.601 and 8.901 after the start.
    const struct {
        double seconds;
        const char* name;
    } steps[] = {{0.001, "a moment: the glass alone moves"}, {0.4, "the pills and bubble drift"},
                 {2.9, "the eyes turn into marks"}, {0.3, "and go on turning"}, {5.3, "a while later"}};
    for (const auto& s : steps) {
        const QRegion painted = step(s.seconds);
        EXPECT_TRUE(everything.contains(painted.boundingRect())) << s.name;
        EXPECT_TRUE(whole() == pieced) << s.name << ": the repainted pieces show the frame as drawn whole";
        // Only the first step is short enough for the glass to be the one thing that moves, so
        // only there is the area limited.
        if (s.seconds < 0.01) {
            qint64 area = 0;
            // The rectangles of a QRegion do not overlap, so their areas can simply be added. The
            // bounding rectangle would also count the gaps between them.
            for (const QRect& part : painted) {
                area += qint64(part.width()) * part.height();
            }
            // The repainted part must stay below a quarter of the whole motion area.
            EXPECT_LT(area * 4, qint64(everything.width()) * everything.height()) << s.name;
        }
    }
    // Proves that drawings were kept at all; otherwise the zero after hiding would say nothing.
    EXPECT_GT(stage.glassSprite().kept(), 0u);
    stage.hide();
    EXPECT_EQ(stage.glassSprite().kept(), 0u) << "a hidden view keeps no drawings of the glass";
}
