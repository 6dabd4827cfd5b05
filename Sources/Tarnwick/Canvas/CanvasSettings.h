#pragma once

#include "Canvas/EditorTool.h"
#include "Canvas/SourcePixelsCache.h"
#include "Document/ChangeBatch.h"
#include "Theme/VorTheme.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <array>
#include <memory>
#include <optional>

class ImageDocument;
class QPalette;
class WorkQueue;
class WorkToken;

// The canvas state the editor view and the canvas share for one open image:
// tool, selection, style of new marks, the text-editing hand-over, the crop
// being edited, the view mode with its zoom factor, and the sharper zoom image
// the canvas draws while the view is zoomed.
//
// Main thread only; only the zoom render's body runs on the worker it is
// given. changed() follows every operation that really changed a published
// field; displayedScale changes without a notice.
class CanvasSettings final : public QObject {
    Q_OBJECT

public:
    struct ColorChoice {
        QString name;  // a text key
        VorTheme::AdaptiveColor color;
    };

    static constexpr int colorCount = 7;
    // The colours of new marks, indexed by colorIndex.
    static const std::array<ColorChoice, colorCount>& colors();
    // The sRGB colour a mark gets from the entry at `index` (clamped into the
    // table): new marks and restyled ones alike.
    static QColor markColor(int index, const QPalette& palette);

    // The factors of the stepwise zoom commands; the first and last bound setScale.
    static constexpr std::array<double, 16> zoomSteps {0.01, 0.02, 0.05, 0.1, 0.125, 0.25, 0.5, 0.75,
                                                       1,    1.25, 1.5,  2,   3,     4,    6,   8};
    static constexpr double smallestScale = zoomSteps.front();
    static constexpr double largestScale = zoomSteps.back();

    explicit CanvasSettings(QObject* parent = nullptr);
    // A zoom render still running is cancelled; its outcome is dropped.
    ~CanvasSettings() override;

    EditorTool tool() const { return tool_; }
    void setTool(EditorTool tool);
    const std::optional<QUuid>& selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QUuid>& id);
    int colorIndex() const { return colorIndex_; }
    // An index outside the table changes nothing.
    void setColorIndex(int index);
    // Stroke width of new ellipses, rectangles and arrows, in image pixels.
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    // Mosaic brush width, in view points.
    double mosaicWidth() const { return mosaicWidth_; }
    void setMosaicWidth(double width);
    // Text size of new text marks, in view points.
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    bool textEditing() const { return textEditing_; }
    void setTextEditing(bool editing);
    // "#RRGGBB" of the colour last picked from the image.
    const std::optional<QString>& pickedHex() const { return pickedHex_; }
    void setPickedHex(const std::optional<QString>& hex);
    // Each new value asks the canvas to open the selected text mark for editing.
    const std::optional<QUuid>& editTextRequest() const { return editTextRequest_; }
    void setEditTextRequest(const std::optional<QUuid>& request);
    // Each new value asks the canvas to finish the text edit in progress.
    const QUuid& finishTextRequest() const { return finishTextRequest_; }
    void setFinishTextRequest(const QUuid& request);

    // The view mode fields; selectViewMode and setScale write all three.
    bool actualSize() const { return actualSize_; }
    bool fitWidth() const { return fitWidth_; }
    const std::optional<double>& customScale() const { return customScale_; }
    // The factor the scroll view applied at its last layout; no notice.
    double displayedScale() const { return displayedScale_; }
    void setDisplayedScale(double scale) { displayedScale_ = scale; }

    bool exportPreview() const { return exportPreview_; }
    void setExportPreview(bool preview);

    // The zoom image (null when there is none) and the state of its render.
    const QImage& zoomImage() const { return zoomImage_; }
    bool zoomLoading() const { return zoomLoading_; }
    const std::optional<QString>& zoomError() const { return zoomError_; }
    // What the user is shown, in per cent; written by the scroll view.
    int zoomPercent() const { return zoomPercent_; }
    void setZoomPercent(int percent);
    // The crop being edited, in source pixels.
    const std::optional<QRectF>& cropDraft() const { return cropDraft_; }
    void setCropDraft(const std::optional<QRectF>& rect);

    // None for a custom zoom, 2 for 100 %, 1 for fit width, 0 for fit window.
    std::optional<int> viewMode() const;
    // Every mode but fit window.
    bool zoomed() const;
    // 0 fit window, 1 fit width, 2 100 %, anything else fit window. Nothing
    // happens while a text is being edited.
    void selectViewMode(int mode);
    // A custom factor clamped to 0.01...8; infinite and not-a-number factors,
    // and any factor while a text is being edited, change nothing.
    void setScale(double scale);

    // customScale, else displayedScale.
    double currentScale() const;
    // The next zoom step beyond the factor, past a tolerance of 0.00001;
    // nothing at either end.
    static std::optional<double> zoomStep(double from, bool zoomIn);
    // The stepwise zoom commands: the next step from currentScale, if any.
    void zoomIn();
    void zoomOut();

    // Brings the zoom image in line with the document and the view mode,
    // rendering on `worker` only when the inputs changed since the last call.
    void updateZoom(const ImageDocument& document, WorkQueue& worker);
    // The render key of the zoom image last asked for.
    const std::optional<QString>& zoomKey() const { return zoomKey_; }
    // The full decode of the image's private copy that zoom renders reuse
    // across edits; empty outside full-resolution zoom.
    const SourcePixelsCache& sourcePixels() const { return sourcePixels_; }

    // The render key: the private copy's URL, the kind of image, the
    // resolution and the revision.
    static QString makeZoomKey(const QString& sourceURL, bool exportPreview, bool fullResolution, int revision);

signals:
    void changed();

private:
    template <typename Value>
    void assign(Value& field, const Value& value);
    void clearZoom();
    void finishZoom(const std::shared_ptr<WorkToken>& token, const QImage& image,
                    const std::optional<QString>& error, const SourcePixelsCache& decoded);

    EditorTool tool_ = EditorTool::select;
    std::optional<QUuid> selectedID_;
    int colorIndex_ = 0;
    double lineWidth_ = 4;
    double mosaicWidth_ = 48;
    double fontSize_ = 24;
    bool textEditing_ = false;
    std::optional<QString> pickedHex_;
    std::optional<QUuid> editTextRequest_;
    QUuid finishTextRequest_ = QUuid::createUuid();
    bool actualSize_ = false;
    bool fitWidth_ = false;
    std::optional<double> customScale_;
    double displayedScale_ = 1;
    bool exportPreview_ = false;
    QImage zoomImage_;
    bool zoomLoading_ = false;
    std::optional<QString> zoomError_;
    int zoomPercent_ = 100;
    std::optional<QRectF> cropDraft_;
    std::optional<QString> zoomKey_;
    std::shared_ptr<WorkToken> zoomToken_;
    SourcePixelsCache sourcePixels_;

    ChangeBatch changes_ {[this] { emit changed(); }};
};
