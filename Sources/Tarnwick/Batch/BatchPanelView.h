#pragma once

#include "Batch/BatchPanelModel.h"
#include "Widgets/OncePerTurn.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppController;
class BatchActionBar;
class BatchEntryList;
class BatchOutputForm;
class BatchSession;
class FlatButton;
class ImageDocument;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class SymbolView;

// The batch workspace in the main window: the editor of the image the batch
// is focused on, the list of open images with their check boxes, the output
// form and the action bar; side by side from 1100 wide, else behind a switch.
// It holds no batch state: it draws the session and the controller and calls
// their operations. The list, the form and the bar are sections of their own;
// this view makes the header and the editor column and places the sections.
class BatchPanelView final : public QWidget {
    Q_OBJECT

public:
    using MakeEditor = std::function<QWidget*(QWidget* parent, const std::shared_ptr<ImageDocument>& document)>;

    BatchPanelView(BatchSession& session, AppController& app, MakeEditor makeEditor, QWidget* parent = nullptr);
    ~BatchPanelView() override;

    BatchPanelModel::Layout layout() const { return layout_; }
    bool editing() const { return editing_; }
    // The editor shown now, if any.
    QWidget* editor() const { return editor_; }
    BatchOutputForm* outputForm() const { return form_; }
    BatchActionBar* actionBar() const { return actions_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeEditorColumn();
    void setEditing(bool editing);
    void placeSections();
    // Once per turn of the event loop, however many changes came.
    void scheduleRefresh();
    void refresh();
    void refreshEditor();

    BatchSession& session_;
    QPointer<AppController> app_;
    MakeEditor makeEditor_;
    BatchPanelModel::Layout layout_ = BatchPanelModel::Layout::narrowControls;
    bool editing_ = false;
    OncePerTurn refreshSoon_ {this, [this] { refresh(); }};

    QWidget* switcher_ = nullptr;
    FlatButton* editSegment_ = nullptr;
    FlatButton* exportSegment_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* editorColumn_ = nullptr;
    QWidget* editorBar_ = nullptr;
    QToolButton* focusMenu_ = nullptr;
    QWidget* emptyEditor_ = nullptr;
    SymbolView* emptySymbol_ = nullptr;
    QVBoxLayout* editorHost_ = nullptr;
    QPointer<QWidget> editor_;
    std::optional<QUuid> editorID_;
    BatchEntryList* inputs_ = nullptr;
    BatchOutputForm* form_ = nullptr;
    QScrollArea* rightColumn_ = nullptr;  // the list over the form, beside the editor
    QVBoxLayout* rightStack_ = nullptr;
    QScrollArea* operation_ = nullptr;    // the form beside the list
    QWidget* actionsDivider_ = nullptr;
    BatchActionBar* actions_ = nullptr;
};
