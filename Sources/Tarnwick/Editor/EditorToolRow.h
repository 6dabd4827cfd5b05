#pragma once

#include "Editor/EditorToolbarRow.h"

#include <QWidget>

#include <utility>
#include <vector>

class EditorModel;
class QAbstractButton;
class QHBoxLayout;

// The capsule row of the editor's tool controls, drawn from the model's
// description of it. Its controls are made again only when the row changes
// shape (the mosaic brush sizes replace the colours, compact or not); every
// other change updates them in place.
class EditorToolRow final : public QWidget {
    Q_OBJECT

public:
    explicit EditorToolRow(EditorModel& model, QWidget* parent = nullptr);

    // Shows the model's row as it is now.
    void refresh();
    // The control that carries out `action`; null when the row has none.
    QAbstractButton* button(const ToolbarAction& action) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shape {
        std::vector<std::vector<std::pair<ToolbarItem::Look, std::optional<ToolbarAction>>>> groups;
        bool recognizeTitled = false;
        bool operator==(const Shape&) const = default;
    };
    static Shape shapeOf(const EditorToolbarRow& row);
    void rebuild(const EditorToolbarRow& row);
    QWidget* makeItem(const ToolbarItem& item, QWidget* parent);
    void apply(const ToolbarItem& item, QWidget* widget);

    EditorModel& model_;
    QHBoxLayout* layout_;
    Shape shape_;
    bool built_ = false;
    std::vector<QWidget*> groups_;
    std::vector<std::vector<QWidget*>> items_;
    QWidget* recognize_ = nullptr;
};
