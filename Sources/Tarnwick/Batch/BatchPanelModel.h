#pragma once

#include "Batch/BatchRow.h"
#include "Image/BatchFormatChoice.h"

#include <QString>

#include <optional>

class BatchSession;

// What the batch panel and its output form show, worked out from the session
// without a window, so that the widgets only draw it.
namespace BatchPanelModel {

// From this width on the editor, the list and the controls stand side by side.
inline constexpr int sideBySideWidth = 1100;

enum class Layout {
    sideBySide,      // editor | list over the controls
    narrowEditing,   // the editor alone
    narrowControls,  // list | controls
};
Layout layout(int panelWidth, bool editing);
// The list's width beside the controls in the narrow layout.
int narrowListWidth(int panelWidth);

// The status line of one result row.
QString rowText(const BatchRow& row);

// The list's header: the count, and the button that selects all, or
// deselects all once every entry is selected.
struct SelectAll {
    QString count;
    QString label;
    bool value = true;  // what selectAll is called with
    bool enabled = false;
    bool operator==(const SelectAll&) const = default;
};
SelectAll selectAll(const BatchSession& session);

// The action bar: its note, the drag-out surface and the save button.
struct Actions {
    QString note;
    QString dragLabel;
    bool dragEnabled = false;
    bool saveEnabled = false;
    bool operator==(const Actions&) const = default;
};
Actions actions(const BatchSession& session);
// The drag-out surface's width for a label this wide.
int dragWidth(double labelWidth);

// The output form below the fields.
struct Form {
    std::optional<QString> validityMessage;  // while the settings are invalid
    QString processTitle;
    bool processEnabled = false;
    bool showsCancel = false;  // with the progress indicator
    bool operator==(const Form&) const = default;
};
Form form(const BatchSession& session);

// A user's edit of a field: written, then the results no longer match. Filling
// the fields any other way (setMaximumWidth and the like) invalidates nothing.
void typeMaximumWidth(BatchSession& session, const QString& text);
void typeLimitKB(BatchSession& session, const QString& text);
void chooseFormat(BatchSession& session, BatchFormatChoice format);
void toggleFurtherResize(BatchSession& session, bool value);

}  // namespace BatchPanelModel
