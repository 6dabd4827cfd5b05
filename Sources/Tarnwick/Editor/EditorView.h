#pragma once

#include <QWidget>

#include <memory>

class AppController;
class CanvasScrollView;
class EditorModel;
class EditorToolbarBand;
class EditorViewBarView;
class ImageDocument;
class TextRecognizer;

// The editor of one image: the tool band, the canvas and the view bar, in a
// column. It is made afresh for every image shown, so each image starts with
// its own tool, zoom, selection and text recognition. Everything it decides
// is its model's; the widgets only draw and forward input.
class EditorView final : public QWidget {
    Q_OBJECT

public:
    EditorView(std::shared_ptr<ImageDocument> document, AppController& app, bool showsExportControls,
               QWidget* parent = nullptr);
    ~EditorView() override;

    EditorModel& model() const { return *model_; }
    EditorToolbarBand& band() const { return *band_; }
    CanvasScrollView& canvas() const { return *canvas_; }
    EditorViewBarView& viewBar() const { return *viewBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    std::unique_ptr<EditorModel> model_;
    EditorToolbarBand* band_;
    CanvasScrollView* canvas_;
    EditorViewBarView* viewBar_;
    bool appeared_ = false;
};
