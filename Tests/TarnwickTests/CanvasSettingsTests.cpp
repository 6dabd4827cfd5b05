/*
 * Checks the canvas settings and the tool list on their own, with no view or document. The
 * settings hold the current tool, the drawing style and the zoom, where a view mode and a custom
 * factor replace one another. Values out of range are clamped, refused or mapped to a default,
 * depending on the setter, and a real change of zoom is announced by the changed signal. The
 * static helpers zoomStep and makeZoomKey are checked with sample inputs and results.
 */
#include "Canvas/CanvasSettings.h"
#include "Canvas/EditorTool.h"

#include "DocumentFixtures.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

TEST(EditorTool, toolsComeInToolBarOrderWithTheirNamesAsRawValues) {
    const std::vector<std::pair<EditorTool, QString>> expected {
        {EditorTool::select, u"选择"_s},    {EditorTool::crop, u"裁切"_s},  {EditorTool::ellipse, u"圆圈"_s},
        {EditorTool::rectangle, u"矩形"_s}, {EditorTool::arrow, u"箭头"_s}, {EditorTool::text, u"文字"_s},
        {EditorTool::eyedropper, u"取色"_s}, {EditorTool::mosaic, u"马赛克"_s},
    };
    ASSERT_EQ(allEditorTools.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        const auto& [tool, name] = expected[index];
        EXPECT_EQ(allEditorTools[index], tool) << index;
        EXPECT_EQ(rawValue(tool), name);
        EXPECT_EQ(editorToolFromRawValue(name), tool);
        // A tool hashes like its name under the same seed; 7 is just a sample.
        EXPECT_EQ(qHash(tool, 7), qHash(name, 7));
    }
    // The lookup wants the exact name: an empty string, a trailing space, an English name and a
    // part of a name each give nothing.
    for (const QString& other : {u""_s, u"选择 "_s, u"select"_s, u"文"_s})
        EXPECT_FALSE(editorToolFromRawValue(other)) << other.toStdString();
}

TEST(CanvasSettings, startsInFitWindowWithTheDefaultStyleAndNoZoomImage) {
    CanvasSettings settings;
    EXPECT_EQ(settings.tool(), EditorTool::select);
    EXPECT_FALSE(settings.selectedID());
    EXPECT_EQ(settings.colorIndex(), 0);
    EXPECT_EQ(settings.lineWidth(), 4);
    EXPECT_EQ(settings.mosaicWidth(), 48);
    EXPECT_EQ(settings.fontSize(), 24);
    EXPECT_FALSE(settings.textEditing());
    EXPECT_FALSE(settings.pickedHex());
    EXPECT_FALSE(settings.editTextRequest());
    EXPECT_FALSE(settings.finishTextRequest().isNull());
    // The request value is made anew per object, so two fresh settings do not share one.
    EXPECT_NE(settings.finishTextRequest(), CanvasSettings().finishTextRequest());
    EXPECT_EQ(settings.viewMode(), 0);
    EXPECT_FALSE(settings.zoomed());
    EXPECT_EQ(settings.displayedScale(), 1);
    EXPECT_EQ(settings.zoomPercent(), 100);
    EXPECT_FALSE(settings.exportPreview());
    EXPECT_TRUE(settings.zoomImage().isNull());
    EXPECT_FALSE(settings.zoomLoading());
    EXPECT_FALSE(settings.zoomError());
    EXPECT_FALSE(settings.cropDraft());
    EXPECT_FALSE(settings.zoomKey());
}

TEST(CanvasSettings, colourTableNamesSevenColoursInOrderWithTheirSystemValues) {
    struct Case {
        QString name;
        quint32 dark;
        quint32 light;
    };
    const std::vector<Case> expected {
        {u"红色"_s, 0xFF453A, 0xFF3B30}, {u"蓝色"_s, 0x0A84FF, 0x007AFF}, {u"黄色"_s, 0xFFD60A, 0xFFCC00},
        {u"黑色"_s, 0x000000, 0x000000}, {u"白色"_s, 0xFFFFFF, 0xFFFFFF}, {u"橙色"_s, 0xFF9F0A, 0xFF9500},
        {u"绿色"_s, 0x30D158, 0x34C759},
    };
    const auto& colors = CanvasSettings::colors();
    ASSERT_EQ(colors.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(colors[index].name, expected[index].name) << index;
        // The dark value comes first, the light one second. They differ for five of the colours,
        // while black and white use one value for both.
        EXPECT_EQ(colors[index].color, VorTheme::adaptive(expected[index].dark, expected[index].light)) << index;
    }
}

TEST(CanvasSettings, aColourIndexOutsideTheTableIsRefused) {
    CanvasSettings settings;
    // 6 is the last index of the seven colours; -1 and 7 lie just outside on either side.
    settings.setColorIndex(6);
    for (int bad : {-1, 7, 100})
        settings.setColorIndex(bad);
    EXPECT_EQ(settings.colorIndex(), 6);
}

TEST(CanvasSettings, toolAndColourNamesHaveTranslationsInEveryTable) {
    QStringList keys;
    // The names double as translation keys, so a new or renamed tool or colour needs an entry in
    // each of the five tables below.
    for (EditorTool tool : allEditorTools)
        keys << rawValue(tool);
    for (const auto& color : CanvasSettings::colors())
        keys << color.name;
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        QFile file(sourceDirectory() + u"/Resources/Tarnwick_TarnwickKit.bundle/"_s + code + u".json"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (const QString& key : keys)
            EXPECT_TRUE(table.contains(key)) << code.toStdString() << " lacks " << key.toStdString();
    }
}

TEST(CanvasSettings, setScaleClampsToTheStepRangeAndIgnoresFactorsThatAreNotNumbers) {
    // The range is 0.01 to 8: 0.001 and -2 rise to 0.01, 20 drops to 8, and 3 stays. Mode 2 is
    // chosen first to show that a custom factor switches the view modes off.
    const std::vector<std::pair<double, double>> cases {{0.001, 0.01}, {20, 8}, {3, 3}, {0.01, 0.01}, {-2, 0.01}};
    for (const auto& [given, stored] : cases) {
        CanvasSettings settings;
        settings.selectViewMode(2);
        settings.setScale(given);
        EXPECT_EQ(settings.customScale(), stored) << given;
        EXPECT_FALSE(settings.actualSize());
        EXPECT_FALSE(settings.fitWidth());
        EXPECT_EQ(settings.viewMode(), std::nullopt);
    }
    CanvasSettings settings;
    settings.setScale(3);
    // Infinity is not clamped to 8, nor minus infinity to 0.01; both, like NaN, leave the factor
    // at 3.
    for (double bad : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        settings.setScale(bad);
        EXPECT_EQ(settings.customScale(), 3);
    }
}

TEST(CanvasSettings, viewModesReplaceEachOtherAndUnknownModesFitTheWindow) {
    CanvasSettings settings;
    int changes = 0;
    QObject::connect(&settings, &CanvasSettings::changed, [&] { ++changes; });
    settings.setScale(3);
    settings.selectViewMode(2);
    EXPECT_EQ(settings.viewMode(), 2);
    EXPECT_FALSE(settings.customScale());
    // Three fields written together give one notice.
    EXPECT_EQ(changes, 2);

    settings.selectViewMode(1);
    EXPECT_EQ(settings.viewMode(), 1);
    EXPECT_TRUE(settings.zoomed());
    // An unknown mode is stored as mode 0, fit window, so selecting 0 afterwards changes nothing.
    settings.selectViewMode(7);
    EXPECT_EQ(settings.viewMode(), 0);
    EXPECT_FALSE(settings.zoomed());
    const int before = changes;
    settings.selectViewMode(0);
    EXPECT_EQ(changes, before) << "nothing changed, so nothing is announced";
}

TEST(CanvasSettings, nothingChangesTheZoomWhileATextIsEdited) {
    CanvasSettings settings;
    settings.setScale(2);
    settings.setTextEditing(true);
    // Each of these calls would change the zoom on its own; while a text is edited the factor of 2
    // stays.
    settings.setScale(4);
    settings.selectViewMode(2);
    settings.zoomIn();
    EXPECT_EQ(settings.customScale(), 2);
    EXPECT_FALSE(settings.actualSize());
}

TEST(CanvasSettings, zoomStepsMoveToTheNextStepBeyondTheCurrentFactor) {
    struct Case {
        double from;
        bool in;
        std::optional<double> to;
    };
    // The next step lies strictly beyond the factor: from 1.1 it is 1.25 going in and 1 going out.
    // At the ends, 0.01 out and 8 in, there is none. A factor outside the range comes back to the
    // nearest end, 0.005 to 0.01 and 20 to 8.
    const std::vector<Case> cases {
        {1, true, 1.25},    {1, false, 0.75},   {1.1, true, 1.25},     {1.1, false, 1},
        {0.01, false, {}},  {8, true, {}},      {0.01, true, 0.02},    {8, false, 6},
        {1.000001, true, 1.25}, {0.999999, false, 0.75}, {0.005, true, 0.01}, {20, false, 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasSettings::zoomStep(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");

    // The commands start from the displayed scale until a factor is chosen.
    CanvasSettings settings;
    // 0.4 plays the part of the scale a layout would store; the step above it is 0.5. From then on
    // the chosen factor is the start, and two steps out reach 0.125.
    settings.setDisplayedScale(0.4);
    settings.zoomIn();
    EXPECT_EQ(settings.customScale(), 0.5);
    settings.zoomOut();
    settings.zoomOut();
    EXPECT_EQ(settings.customScale(), 0.125);
    settings.setScale(8);
    settings.zoomIn();
    EXPECT_EQ(settings.customScale(), 8);
}

TEST(CanvasSettings, zoomKeyNamesTheImageKindResolutionAndRevision) {
    // The arguments are image address, export preview, full resolution and revision. A change in
    // one of them gives another key, which is how an outdated render is told from the wanted one.
    // The revision of a display image has an r before it, that of an output does not.
    EXPECT_EQ(CanvasSettings::makeZoomKey(u"file:///a/b.image"_s, false, true, 12), u"file:///a/b.image/display-true-r12"_s);
    EXPECT_EQ(CanvasSettings::makeZoomKey(u"file:///a/b.image"_s, true, true, 12), u"file:///a/b.image/output-true-12"_s);
    EXPECT_EQ(CanvasSettings::makeZoomKey(u"file:///a/b.image"_s, false, false, 0), u"file:///a/b.image/display-false-r0"_s);
}
