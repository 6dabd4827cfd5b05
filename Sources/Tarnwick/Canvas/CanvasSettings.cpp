/*
 * Holds the tool, selection, style and view state shared around the canvas, and produces the
 * separate image shown when the view is zoomed. Setters go through assign, which marks a change
 * only when a value really differs. The view mode is stored as a custom scale and two flags, and
 * updateZoom derives from them whether a render is needed. Renders run on a work queue with copied
 * input and come back through finishZoom, where a token decides whether the result still counts.
 */
#include "Canvas/CanvasSettings.h"

#include "Canvas/ZoomRender.h"
#include "Document/ImageDocument.h"
#include "Platform/WorkQueue.h"
#include "Platform/WorkToken.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Steps closer than this to the current factor count as reached.
constexpr double stepTolerance = 0.00001;

}  // namespace

const std::array<CanvasSettings::ColorChoice, CanvasSettings::colorCount>& CanvasSettings::colors()
{
    static const std::array<ColorChoice, colorCount> table {{
        {u"红色"_s, VorTheme::systemRed},
        {u"蓝色"_s, VorTheme::systemBlue},
        {u"黄色"_s, VorTheme::systemYellow},
        {u"黑色"_s, VorTheme::black},
        {u"白色"_s, VorTheme::white},
        {u"橙色"_s, VorTheme::systemOrange},
        {u"绿色"_s, VorTheme::systemGreen},
    }};
    return table;
}

// Out-of-range indexes are clamped, unlike in setColorIndex, which ignores them: -1 gives the
// first entry of the table.
QColor CanvasSettings::markColor(int index, const QPalette& palette)
{
    const int clamped = std::clamp(index, 0, colorCount - 1);
    return colors()[size_t(clamped)].color.resolved(palette).toRgb();
}

CanvasSettings::CanvasSettings(QObject* parent) : QObject(parent) {}

// A render still waiting in the queue sees the cancelled token and returns without working. One
// already running finds its pointer to these settings cleared when it reports back.
CanvasSettings::~CanvasSettings()
{
    if (zoomToken_)
        zoomToken_->cancel();
}

template <typename Value>
void CanvasSettings::assign(Value& field, const Value& value)
{
    if (field == value)
        return;
    field = value;
    changes_.markChanged();
}

// QImage compares pixels; only a change of image counts here.
template <>
void CanvasSettings::assign(QImage& field, const QImage& value)
{
    if (field.isNull() && value.isNull())
        return;
    // The cache key is shared by copies of the same image, so this check costs no pixel pass. A
    // separate image with identical pixels counts as a change.
    if (!field.isNull() && !value.isNull() && field.cacheKey() == value.cacheKey())
        return;
    field = value;
    changes_.markChanged();
}

void CanvasSettings::setTool(EditorTool tool) { assign(tool_, tool); }
void CanvasSettings::setSelectedID(const std::optional<QUuid>& id) { assign(selectedID_, id); }
void CanvasSettings::setColorIndex(int index)
{
    // An index outside the table would name no colour.
    if (index < 0 || index >= colorCount)
        return;
    assign(colorIndex_, index);
}

void CanvasSettings::setLineWidth(double width) { assign(lineWidth_, width); }
void CanvasSettings::setMosaicWidth(double width) { assign(mosaicWidth_, width); }
void CanvasSettings::setFontSize(double size) { assign(fontSize_, size); }
void CanvasSettings::setTextEditing(bool editing) { assign(textEditing_, editing); }
void CanvasSettings::setPickedHex(const std::optional<QString>& hex) { assign(pickedHex_, hex); }
void CanvasSettings::setEditTextRequest(const std::optional<QUuid>& request) { assign(editTextRequest_, request); }
void CanvasSettings::setFinishTextRequest(const QUuid& request) { assign(finishTextRequest_, request); }
void CanvasSettings::setExportPreview(bool preview) { assign(exportPreview_, preview); }
void CanvasSettings::setZoomPercent(int percent) { assign(zoomPercent_, percent); }
void CanvasSettings::setCropDraft(const std::optional<QRectF>& rect) { assign(cropDraft_, rect); }

// A custom scale takes precedence and has no mode number. Otherwise 2 is actual size, 1 is fit to
// width and 0 is neither, which is the whole image in the window.
std::optional<int> CanvasSettings::viewMode() const
{
    if (customScale_)
        return std::nullopt;
    if (actualSize_)
        return 2;
    if (fitWidth_)
        return 1;
    return 0;
}

// An empty mode also differs from 0, so a custom scale counts as zoomed.
bool CanvasSettings::zoomed() const
{
    return viewMode() != 0;
}

// Drops a custom scale and sets at most one flag; numbers other than 1 and 2 end up as mode 0.
// Ignored during text editing, as in setScale.
void CanvasSettings::selectViewMode(int mode)
{
    if (textEditing_)
        return;
    ChangeBatch::Scope scope(changes_);
    assign(customScale_, std::optional<double>());
    assign(actualSize_, mode == 2);
    assign(fitWidth_, mode == 1);
}

void CanvasSettings::setScale(double scale)
{
    // NaN would pass through the clamp below, because its comparisons are all false. Infinity is
    // refused as well instead of becoming the largest scale.
    if (textEditing_ || !std::isfinite(scale))
        return;
    ChangeBatch::Scope scope(changes_);
    assign(customScale_, std::optional(std::clamp(scale, smallestScale, largestScale)));
    assign(actualSize_, false);
    assign(fitWidth_, false);
}

// Without a custom scale this is the scale last reported by the layout, so zooming out of a fit
// mode starts from what is on screen.
double CanvasSettings::currentScale() const
{
    return customScale_.value_or(displayedScale_);
}

// Relies on zoomSteps being in ascending order: the first larger step is the next one up, and the
// search from the back finds the next one down. From 0.999999 a step of 1 counts as reached, so
// zooming in goes past it. Beyond the last step the answer is empty and the scale stays.
std::optional<double> CanvasSettings::zoomStep(double from, bool zoomIn)
{
    if (zoomIn) {
        const auto step = std::find_if(zoomSteps.begin(), zoomSteps.end(),
                                       [&](double value) { return value > from + stepTolerance; });
        return step == zoomSteps.end() ? std::nullopt : std::optional(*step);
    }
    const auto step = std::find_if(zoomSteps.rbegin(), zoomSteps.rend(),
                                   [&](double value) { return value < from - stepTolerance; });
    return step == zoomSteps.rend() ? std::nullopt : std::optional(*step);
}

void CanvasSettings::zoomIn()
{
    if (const auto step = zoomStep(currentScale(), true))
        setScale(*step);
}

void CanvasSettings::zoomOut()
{
    if (const auto step = zoomStep(currentScale(), false))
        setScale(*step);
}

QString CanvasSettings::makeZoomKey(const QString& sourceURL, bool exportPreview, bool fullResolution, int revision)
{
    return sourceURL + (exportPreview ? u"/output-"_s : u"/display-"_s) +
           (fullResolution ? u"true"_s : u"false"_s) + (exportPreview ? u"-"_s : u"-r"_s) + QString::number(revision);
}

void CanvasSettings::clearZoom()
{
    // Forgetting the key makes the next wanted zoom render again, even for the same input. The
    // loading flag must be reset here because a cancelled render never gets to do it.
    zoomKey_.reset();
    assign(zoomImage_, QImage());
    assign(zoomLoading_, false);
    assign(zoomError_, std::optional<QString>());
}

void CanvasSettings::updateZoom(const ImageDocument& document, WorkQueue& worker)
{
    ChangeBatch::Scope scope(changes_);
    // Mode 0 needs no separate image, and an export preview has nothing to render until the
    // document's result is ready.
    const bool wanted = zoomed() && !(exportPreview_ && !document.ready());
    if (!wanted) {
        if (zoomToken_)
            zoomToken_->cancel();
        clearZoom();
        // Only full-resolution zoom keeps the decode; it is large.
        sourcePixels_ = SourcePixelsCache();
        return;
    }
    const bool fullResolution = actualSize_ || customScale_.has_value();
    const QString key = makeZoomKey(document.asset().url.toString(QUrl::FullyEncoded), exportPreview_,
                                    fullResolution, document.revision());
    // The key stays set while loading, after success and after an error, so repeated calls with
    // the same input start nothing new.
    if (zoomKey_ == key)
        return;

    if (zoomToken_)
        zoomToken_->cancel();
    auto token = std::make_shared<WorkToken>();
    zoomToken_ = token;
    zoomKey_ = key;
    assign(zoomImage_, QImage());
    assign(zoomLoading_, true);
    assign(zoomError_, std::optional<QString>());
    if (!fullResolution || exportPreview_)
        sourcePixels_ = SourcePixelsCache();

    // The render works on copies; it never reads the document again.
    ZoomRender::Request request {document.asset(), document.state(),
                                 exportPreview_ ? document.result() : std::nullopt, fullResolution, sourcePixels_};
    QPointer<CanvasSettings> settings(this);
    worker.submit([request = std::move(request), token, settings] {
        if (token->isCancelled())
            return;
        ZoomRender::Outcome outcome = ZoomRender::run(request);
        // The result is posted to the application object, so the settings are checked and changed
        // on its thread and not on the worker.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [settings, token, outcome = std::move(outcome)] {
                if (settings)
                    settings->finishZoom(token, outcome.image, outcome.error, outcome.decoded);
            },
            Qt::QueuedConnection);
    });
}

void CanvasSettings::finishZoom(const std::shared_ptr<WorkToken>& token, const QImage& image,
                                const std::optional<QString>& error, const SourcePixelsCache& decoded)
{
    // Cancelling cannot stop a result that is already posted. Comparing the token as well makes
    // sure that only the latest render may change the image, the error or the loading flag.
    if (token->isCancelled() || token != zoomToken_)
        return;
    ChangeBatch::Scope scope(changes_);
    // An empty decode leaves the cache as it is; a filled one is handed to the next render
    // request.
    if (!decoded.isEmpty())
        sourcePixels_ = decoded;
    assign(zoomLoading_, false);
    if (error) {
        assign(zoomError_, error);
    } else {
        assign(zoomImage_, image);
    }
}
