#pragma once

#include "Canvas/CanvasSettings.h"
#include "Canvas/EditorTool.h"
#include "DragOut/DragSurface.h"
#include "Editor/EditorContextBars.h"
#include "Editor/EditorExportActions.h"
#include "Editor/EditorToolbarRow.h"
#include "Editor/EditorViewBar.h"
#include "TextRecognition/OCRSession.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class ExportFormModel;
class ImageDocument;
class QClipboard;
class TextRecognizer;

// The editor of one image without its widgets: it owns the image's canvas
// settings and text recognition for as long as the editor shows that image,
// keeps them in step with the document and the controller, and carries out
// what the tool bar, the context bars and the view bar ask for.
//
// Every change of the document, the settings, the recognition or the
// controller schedules one pass on the next turn of the event loop: it
// publishes changed() once, then compares the watched values with those of
// the previous pass and runs each reaction whose value changed, in a fixed
// order and with the values of now. A burst of changes (a tool button writes
// the tool, the selection and the crop being edited) thus runs each reaction
// at most once. Edits are never made in place: each is a copy of the state
// committed as one undo step.
class EditorModel final : public QObject {
    Q_OBJECT

public:
    // Narrower than this, the tool bar and the export form are compact.
    static constexpr double compactWidth = 900;
    static bool isCompact(double width) { return width < compactWidth; }

    EditorModel(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
                std::shared_ptr<const TextRecognizer> recognizer = OCRSession::defaultRecognizer(),
                QObject* parent = nullptr);
    // The going-away rule: the image's crop mode ends, unless another image holds it now.
    ~EditorModel() override;

    const std::shared_ptr<ImageDocument>& document() const { return document_; }
    AppController& app() const;
    CanvasSettings& settings() { return settings_; }
    const CanvasSettings& settings() const { return settings_; }
    OCRSession& ocr() { return ocr_; }
    const OCRSession& ocr() const { return ocr_; }
    bool showsExportControls() const { return showsExportControls_; }

    // The width the editor was laid out at; compact below 900.
    bool compact() const { return compact_; }
    void setWidth(double width);

    // The palette that mark colours resolve against: the canvas's, where there is one.
    std::function<QPalette()> palette;

    // --- Reactions ---
    // The editor shows: crop mode follows the tool, a very tall image fits
    // its width, the zoom is refreshed and a waiting recognition starts.
    void appear();
    // Starts the recognition the controller asked for on this image, and
    // clears the request; a request for another image stays.
    void startPendingOCR();
    // A pass is scheduled and has not run yet.
    bool reactionsPending() const { return passScheduled_; }

    // --- Tool bar ---
    // The row as it shows now.
    EditorToolbarRow toolbarRow() const;
    // Carries out a control of the row, unless the row disables it now.
    void perform(const ToolbarAction& action);
    // Gives the selected mark (not a mosaic) the current colour and line width.
    void applyStyle();

    // --- Context bars ---
    EditorContextBars contextBars() const;
    // --- Text bar ---
    // The size of new text, and of the selected text mark once the pass runs.
    void chooseFontSize(double size);
    void editText();
    void finishText();
    // --- Eyedropper bar ---
    // Replaces the clipboard's contents with the picked code as plain text.
    void copyPickedColor(QClipboard& clipboard);
    void finishEyedropper();
    // --- Crop bar ---
    void resetCropDraft();
    void cancelCrop();
    // Commits a crop of at least 2 × 2 source pixels and returns to the select tool.
    void applyCrop();
    // --- Cropped bar ---
    void restoreWholeImage();
    // --- View bar ---
    EditorViewBar viewBar() const;
    void selectViewMode(int mode);
    void zoomIn();
    void zoomOut();

    // --- Export form and actions (only with export controls) ---
    // Null in an editor without export controls.
    ExportFormModel* exportForm() const { return exportForm_.get(); }
    EditorExportActions exportActions() const;
    // What the drag surface offers: the current transfer copy while the export is ready.
    DragSurface exportSurface() const;
    // The surface's drag began (true) or ended; a file handed out is kept
    // until housekeeping, even when a newer export replaces it.
    void exportDragChanged(bool dragging);
    void copyImage();
    void save(bool asNew);

signals:
    // Something the bars show may have changed; once per pass.
    void changed();

private:
    // The values the reactions watch.
    struct Watched {
        double fontSize = 0;
        bool actualSize = false;
        bool fitWidth = false;
        std::optional<double> customScale;
        bool exportPreview = false;
        bool computing = false;
        int revision = 0;
        EditorTool tool = EditorTool::select;
        std::optional<QUuid> pendingOCRID;

        bool operator==(const Watched&) const = default;
    };

    // Everything the widgets draw from, to redraw only after a real change.
    struct Shown;
    Shown shown() const;

    Watched watched() const;
    void schedulePass();
    void runPass();
    void refreshZoom();
    void textSizeRule();
    void toolChangeRule(EditorTool tool);

    std::shared_ptr<ImageDocument> document_;
    QUuid documentID_;
    QPointer<AppController> app_;
    bool showsExportControls_;
    CanvasSettings settings_;
    OCRSession ocr_;
    std::unique_ptr<ExportFormModel> exportForm_;
    bool compact_ = false;
    bool passScheduled_ = false;
    Watched previous_;
    std::unique_ptr<Shown> lastShown_;
};
