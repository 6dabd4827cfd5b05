/*
 * Derives everything the home view shows from one set of inputs, without keeping state, so equal
 * inputs, language and measuring give an equal face. Where several inputs compete, make settles
 * the precedence: a hovering drop stops the motion and replaces the hint, and a count of skipped
 * captures goes ahead of a receiving issue. Text width comes in through a function, which lets the
 * layout be worked out without a real font.
 */
#include "Home/HomeFace.h"

#include "Appearance/AppLocalization.h"
#include "Localization/VorLocalization.h"
#include "Receiving/SkippedCaptureNotice.h"
#include "Settings/CaptureSettingsFace.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

struct PillPlace {
    QString key;
    QPointF offset;
};

// Spread around the bubble so that no two pills meet while they drift.
const std::array<PillPlace, 4>& pillPlaces() {
    // Only text keys are kept for the life of the program; make looks up the wording on each call.
    // Negative offsets lie left of and above the centre.
    static const std::array<PillPlace, 4> places {{
        {VorLocalization::textKey(u"截图暂存"_s), {-90, -65}},
        {VorLocalization::textKey(u"裁切标注"_s), {117, -47}},
        {VorLocalization::textKey(u"图片压缩"_s), {-130, 42}},
        {VorLocalization::textKey(u"提取文字"_s), {143, 90}},
    }};
    return places;
}

}  // namespace

HomeFace HomeFace::make(const HomeInputs& inputs, const Measure& measure) {
    HomeFace face;
    face.animates = inputs.windowActive && !inputs.reduceMotion && !inputs.dropTargeted;
    face.glassPaused = !inputs.windowActive;
    face.glassHighlighted = inputs.importHovered || inputs.importFocused;
    face.reduceMotion = inputs.reduceMotion;
    face.reduceTransparency = inputs.reduceTransparency;
    face.dark = inputs.dark;
    // A drop wins over hover and focus; with none of them the hint stays absent.
    if (inputs.dropTargeted) {
        face.hint = VorLocalization::text(u"松开，放入图片"_s);
    } else if (face.glassHighlighted) {
        face.hint = bubbleHelp();
    }
    face.dropHighlight = inputs.dropTargeted;
    face.bubbleLift = inputs.dropTargeted ? 5 : 0;
    face.bubbleScale = inputs.dropTargeted ? 1.06 : 1;
    const VorTheme::AdaptiveColor pillText =
        inputs.increasedContrast ? VorTheme::ink : VorTheme::secondary.withOpacity(0.72);
    for (std::size_t i = 0; i < pillPlaces().size(); ++i) {
        const QString title = VorLocalization::text(pillPlaces()[i].key);
        face.pills[i] = {title, pillWidth(measure(title)), pillPlaces()[i].offset, pillText};
    }
    face.glowOpacity = inputs.dark ? 0.5 : 1;
    // The capture settings name an isolated run's folder the same way.
    face.folderTitle = inputs.isolated ? isolatedFolderName()
                                       : AppLocalization::text(inputs.receivingMode == ReceivingMode::system
                                                                   ? u"systemCaptureLocation"_s
                                                                   : u"customCaptureDirectory"_s);
    face.locationName = inputs.receivingLocationName;
    // Without a location to show as a path, the help falls back to the inbox status.
    face.locationHelp = inputs.receivingLocation ? inputs.receivingLocation->toLocalFile() : inputs.inboxStatus;
    face.issue = inputs.receivingIssue;
    if (inputs.skippedCaptures > 0) {
        const QString count = SkippedCaptureNotice::countText(inputs.skippedCaptures);
        // The count takes the first line and an existing issue the next. A receiving issue alone
        // leaves issueOpensList false, since there is no list to open.
        face.issue = face.issue ? count + u'\n' + *face.issue : count;
        face.issueOpensList = true;
    }
    return face;
}

qreal HomeFace::measureInPillFont(const QString& title) {
    return QFontMetricsF(VorTheme::LabelFont {12, QFont::Medium}.font()).horizontalAdvance(title);
}

qreal HomeFace::pillWidth(qreal measuredTitleWidth) {
    // The 32 is room beside the title, and 96 the least width: a title of 50.2 gives 51 + 32 = 83
    // and so 96, one of 70.3 gives 103.
    return std::max(std::ceil(measuredTitleWidth) + 32, qreal(96));
}

QString HomeFace::accessibleName() {
    return VorLocalization::text(u"Vorlane 首页"_s);
}

QString HomeFace::bubbleHelp() {
    return VorLocalization::text(u"选择或者拖动图片"_s);
}

QString HomeFace::bubbleAccessibleName() {
    return VorLocalization::text(u"选择图片，或将图片拖入窗口"_s);
}

QString HomeFace::importAccessibleName() {
    return VorLocalization::text(u"选择图片"_s);
}
