#pragma once

#include <QIdentityProxyModel>

// Qt's file panel lists sizes and dates in the system's locale; this shows
// them in the application's default locale, the interface language's.
class InterfaceLocaleFileModel final : public QIdentityProxyModel {
    Q_OBJECT

public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
