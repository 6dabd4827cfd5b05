/*
 * Passes the source model's data through, except the display text of sizes and dates, which it
 * formats anew from the raw values.
 */
#include "Widgets/InterfaceLocaleFileModel.h"

#include <QFileSystemModel>
#include <QLocale>

namespace {

// The columns of QFileSystemModel.
constexpr int sizeColumn = 1;
constexpr int dateColumn = 3;

}  // namespace

QVariant InterfaceLocaleFileModel::data(const QModelIndex& index, int role) const {
    // Null for a missing source or another kind of model, whose data then passes unchanged.
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()
        || (index.column() != sizeColumn && index.column() != dateColumn)) {
        return QIdentityProxyModel::data(index, role);
    }
    // The file model's own methods take only its own indexes, not the proxy's.
    const QModelIndex source = mapToSource(index);
    const QLocale locale;
    if (index.column() == sizeColumn) {
        // Folders show no size.
        return files->isDir(source) ? QIdentityProxyModel::data(index, role)
                                    : QVariant(locale.formattedDataSize(files->size(source)));
    }
    return locale.toString(files->lastModified(source), QLocale::ShortFormat);
}
