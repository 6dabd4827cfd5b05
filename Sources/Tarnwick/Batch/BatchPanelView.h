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
class BatchSession;
class FileDragView;
class ImageDocument;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class LinkButton;
class SymbolView;

// The batch workspace in the main window: the editor of the image the batch
// is focused on, the list of open images with their check boxes, the output
// form and the action bar; side by side from 1100 wide, else behind a switch.
// It holds no batch state: it draws the session and the controller and calls
// their operations.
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeEditorColumn();
    QWidget* makeInputs();
    QWidget* makeOperation();
    QWidget* makeActions();
    void setEditing(bool editing);
    void placeSections();
    // Once per turn of the event loop, however many changes came.
    void scheduleRefresh();
    void refresh();
    void refreshEditor();
    void refreshEntries();
    void refreshForm();
    void refreshResults();

    BatchSession& session_;
    QPointer<AppController> app_;
    MakeEditor makeEditor_;
    BatchPanelModel::Layout layout_ = BatchPanelModel::Layout::narrowControls;
    bool editing_ = false;
    OncePerTurn refreshSoon_ {this, [this] { refresh(); }};

    QWidget* switcher_ = nullptr;
    QPushButton* editSegment_ = nullptr;
    QPushButton* exportSegment_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* editorColumn_ = nullptr;
    QWidget* editorBar_ = nullptr;
    QToolButton* focusMenu_ = nullptr;
    QWidget* emptyEditor_ = nullptr;
    SymbolView* emptySymbol_ = nullptr;
    QVBoxLayout* editorHost_ = nullptr;
    QPointer<QWidget> editor_;
    std::optional<QUuid> editorID_;
    QWidget* inputs_ = nullptr;
    QLabel* countLabel_ = nullptr;
    LinkButton* selectAll_ = nullptr;
    QLabel* noEntries_ = nullptr;
    QScrollArea* entryScroll_ = nullptr;
    QVBoxLayout* entryRows_ = nullptr;
    QWidget* form_ = nullptr;
    QScrollArea* rightColumn_ = nullptr;  // the list over the form, beside the editor
    QVBoxLayout* rightStack_ = nullptr;
    QScrollArea* operation_ = nullptr;    // the form beside the list
    QLineEdit* widthField_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QLineEdit* limitField_ = nullptr;
    QCheckBox* shrinkToggle_ = nullptr;
    QLabel* validity_ = nullptr;
    QPushButton* process_ = nullptr;
    QWidget* busy_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* results_ = nullptr;
    QVBoxLayout* resultRows_ = nullptr;
    QWidget* actionsDivider_ = nullptr;
    QWidget* actions_ = nullptr;
    QLabel* actionsNote_ = nullptr;
    FileDragView* dragOut_ = nullptr;
    QPushButton* save_ = nullptr;
};
