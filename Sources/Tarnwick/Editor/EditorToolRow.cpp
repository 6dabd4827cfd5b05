/*
 * Shows the model's tool bar row as real controls and sends their clicks back to
 * EditorModel::perform(). refresh() asks the model for the current row and rebuilds the controls
 * only if the row's shape differs from the one they were built for; otherwise it updates them in
 * place. The widgets are kept by group and position, parallel to the row, so the shape test has to
 * come before any indexing.
 */
#include "Editor/EditorToolRow.h"

#include "Canvas/CanvasSettings.h"
#include "Editor/EditorButtons.h"
#include "Editor/EditorModel.h"
#include "Home/ThemedLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

VorTheme::FlatButtonStyle flatStyle(const ToolbarItem& item) {
    return {item.selected, item.prominent, item.icon, 28, true, false};
}

}  // namespace

EditorToolRow::EditorToolRow(EditorModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      layout_(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("editorToolRow"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSizeConstraint(QLayout::SetFixedSize);
    refresh();
}

// Holds what cannot be changed on an existing control: its look and the action its click is bound
// to, plus whether the recognize control has a text. Enabled, selected, text and symbol are left
// out because apply() can set them.
EditorToolRow::Shape EditorToolRow::shapeOf(const EditorToolbarRow& row) {
    Shape shape;
    for (const ToolbarGroup& group : row.groups) {
        auto& items = shape.groups.emplace_back();
        for (const ToolbarItem& item : group.items) {
            items.emplace_back(item.look, item.action);
        }
    }
    shape.recognizeTitled = !row.recognize.text.isEmpty();
    return shape;
}

void EditorToolRow::refresh() {
    const EditorToolbarRow row = model_.toolbarRow();
    // Once this has passed, groups_ and items_ have the same sizes as the row, which the loops
    // below rely on when they index without checks.
    if (!built_ || shapeOf(row) != shape_) {
        rebuild(row);
    }
    layout_->setSpacing(int(row.spacing));
    for (size_t g = 0; g < row.groups.size(); ++g) {
        const ToolbarGroup& group = row.groups[g];
        groups_[g]->setEnabled(group.enabled);
        groups_[g]->setAccessibleName(group.title);
        for (size_t i = 0; i < group.items.size(); ++i) {
            apply(group.items[i], items_[g][i]);
        }
    }
    apply(row.recognize, recognize_);
}

// Replaces every control in the row's order, with recognize last so that it stays at the end. The
// old ones are hidden and taken out of the layout at once, since deleteLater() leaves them alive
// for a while.
void EditorToolRow::rebuild(const EditorToolbarRow& row) {
    // The old controls may be the ones whose click led here: they go once it is done.
    for (QWidget* group : groups_) {
        group->hide();
        layout_->removeWidget(group);
        group->deleteLater();
    }
    if (recognize_) {
        recognize_->hide();
        layout_->removeWidget(recognize_);
        recognize_->deleteLater();
    }
    groups_.clear();
    items_.clear();
    for (const ToolbarGroup& group : row.groups) {
        auto* box = new QWidget(this);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(2, 0, 2, 0);
        boxLayout->setSpacing(2);
        auto& made = items_.emplace_back();
        for (const ToolbarItem& item : group.items) {
            QWidget* widget = makeItem(item, box);
            boxLayout->addWidget(widget, 0, Qt::AlignVCenter);
            widget->show();
            made.push_back(widget);
        }
        layout_->addWidget(box, 0, Qt::AlignVCenter);
        // Controls made while the row shows would otherwise appear a turn later.
        box->show();
        groups_.push_back(box);
    }
    recognize_ = makeItem(row.recognize, this);
    layout_->addWidget(recognize_, 0, Qt::AlignVCenter);
    recognize_->show();
    shape_ = shapeOf(row);
    built_ = true;
}

// Makes the bare control for a look; apply() fills in its state afterwards. Captions and dividers
// return early and are never connected. A swatch must carry an action, as its colour is looked up
// through it.
QWidget* EditorToolRow::makeItem(const ToolbarItem& item, QWidget* parent) {
    QAbstractButton* button = nullptr;
    switch (item.look) {
    case ToolbarItem::Look::caption:
        return new ThemedLabel(item.text, {12, QFont::Normal}, VorTheme::secondary, parent);
    case ToolbarItem::Look::divider:
        return new BarDivider(18, parent);
    case ToolbarItem::Look::swatch:
        button = new ColorSwatchButton(CanvasSettings::colors()[size_t(item.action->colorIndex)].color, parent);
        break;
    case ToolbarItem::Look::lineWidth:
        button = new LineWidthButton(item.text, parent);
        break;
    case ToolbarItem::Look::button: {
        auto* flat = new EditorButton(parent);
        // Only the choices of a set show which one holds; the commands are plain buttons.
        flat->setCheckable(item.action && (item.action->kind == ToolbarAction::Kind::tool ||
                                           item.action->kind == ToolbarAction::Kind::mosaicWidth));
        if (item.action && item.action->kind == ToolbarAction::Kind::tool && item.symbol.isEmpty()) {
            flat->setLabelFont(VorTheme::LabelFont {16, QFont::Medium});
        }
        button = flat;
        break;
    }
    }
    if (item.action) {
        // Copied into the handler, because the item belongs to a row that is gone by the time of a
        // click. perform() checks again whether the action is enabled.
        const ToolbarAction action = *item.action;
        connect(button, &QAbstractButton::clicked, this, [this, action] { model_.perform(action); });
    }
    return button;
}

void EditorToolRow::apply(const ToolbarItem& item, QWidget* widget) {
    widget->setEnabled(item.enabled);
    widget->setToolTip(item.help);
    widget->setAccessibleName(item.accessibleName);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button) {
        return;
    }
    // A selected control is checked, which is how assistive technologies hear "selected".
    if (button->isCheckable()) {
        // setChecked() does not emit clicked(), so refreshing the row cannot carry out an action.
        button->setChecked(item.selected);
    }
    if (auto* flat = qobject_cast<EditorButton*>(button)) {
        flat->setLook(flatStyle(item));
        flat->setSymbol(item.symbol);
        flat->setText(item.text);
    }
}

// Finds the control through the model's row of this moment, while the widgets date from the last
// rebuild. The size checks cover a row that has grown since. The result is null if no item has the
// action or its widget is not a button.
QAbstractButton* EditorToolRow::button(const ToolbarAction& action) const {
    const EditorToolbarRow row = model_.toolbarRow();
    for (size_t g = 0; g < row.groups.size() && g < items_.size(); ++g) {
        for (size_t i = 0; i < row.groups[g].items.size() && i < items_[g].size(); ++i) {
            if (row.groups[g].items[i].action == action) {
                return qobject_cast<QAbstractButton*>(items_[g][i]);
            }
        }
    }
    return row.recognize.action == action ? qobject_cast<QAbstractButton*>(recognize_) : nullptr;
}

void EditorToolRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 0.5 pen, so the outline is not cut off at the widget's edge. With a
    // height of 40 the face is 39.5 high and the radius 19.75, which makes both ends half circles.
    const QRectF face = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    const qreal radius = face.height() / 2;
    QPainterPath path;
    path.addRoundedRect(face, radius, radius);
    painter.setPen(QPen(VorTheme::line.resolved(palette()), 0.5));
    painter.setBrush(VorTheme::surface.resolved(palette()));
    painter.drawPath(path);
}
