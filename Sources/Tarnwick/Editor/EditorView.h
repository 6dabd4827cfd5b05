#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class AppController;
class CanvasScrollView;
class EditorModel;
class EditorToolbarBand;
class EditorViewBarView;
class ExportActionsView;
class ExportFormView;
class OCRResultSheet;
class ImageDocument;
class TextRecognizer;

// The editor of one image: the tool band, the canvas and the view bar, in a
// column. It is made afresh for every image shown, so each image starts with
// its own tool, zoom, selection and text recognition. Everything it decides
// is its model's; the widgets only draw and forward input.
class EditorView final : public QWidget {
    Q_OBJECT

public:
    // Without a recogniser, text is recognised by the system's engine.
    EditorView(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
               QWidget* parent = nullptr, std::shared_ptr<const TextRecognizer> recognizer = nullptr);
    ~EditorView() override;

    EditorModel& model() const { return *model_; }
    EditorToolbarBand& band() const { return *band_; }
    CanvasScrollView& canvas() const { return *canvas_; }
    EditorViewBarView& viewBar() const { return *viewBar_; }
    // Null in an editor without export controls.
    ExportFormView* exportForm() const { return exportForm_; }
    ExportActionsView* exportActions() const { return exportActions_; }
    // The recognised-text sheet while it shows.
    OCRResultSheet* textSheet() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Shows the sheet while the recognition asks for it, and takes it away after.
    void presentSheet();

    std::unique_ptr<EditorModel> model_;
    EditorToolbarBand* band_;
    CanvasScrollView* canvas_;
    EditorViewBarView* viewBar_;
    ExportFormView* exportForm_ = nullptr;
    ExportActionsView* exportActions_ = nullptr;
    QPointer<OCRResultSheet> sheet_;
    bool appeared_ = false;
};
