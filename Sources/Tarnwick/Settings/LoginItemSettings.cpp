/*
 * Keeps a copy of the login item's state for the switch and runs changes to it. setEnabled() marks
 * the state busy and queues change(), which registers or unregisters the item, notes a failure,
 * reads the state back and then clears busy. Updates go through set(), which emits changed() only
 * when a value differs.
 */
#include "Settings/LoginItemSettings.h"

#include "Appearance/AppLocalization.h"
#include "Localization/ErrorDescription.h"
#include "Platform/AutostartLoginItem.h"


#include <exception>

using namespace Qt::StringLiterals;

LoginItemSettings::LoginItemSettings(std::shared_ptr<LoginItem> item, QObject* parent)
    : QObject(parent), item_(item ? std::move(item) : std::make_shared<AutostartLoginItem>()) {}

void LoginItemSettings::set(bool enabled, bool busy, bool needsApproval, std::optional<QString> error) {
    if (enabled == enabled_ && busy == busy_ && needsApproval == needsApproval_ && error == error_) {
        return;
    }
    enabled_ = enabled;
    busy_ = busy;
    needsApproval_ = needsApproval;
    error_ = std::move(error);
    emit changed();
}

void LoginItemSettings::refresh() {
    const LoginItem::Status status = item_->status();
    // An item awaiting approval also counts as enabled, so both flags are true then.
    const bool approval = status == LoginItem::Status::requiresApproval;
    set(status == LoginItem::Status::enabled || approval, busy_, approval, error_);
}

void LoginItemSettings::setEnabled(bool wanted) {
    if (busy_) {
        return;
    }
    set(enabled_, true, needsApproval_, std::nullopt);
    QMetaObject::invokeMethod(this, [this, wanted] { change(wanted); }, Qt::QueuedConnection);
}

void LoginItemSettings::change(bool wanted) {
    std::optional<QString> failure;
    try {
        if (wanted) {
            item_->registerItem();
        } else {
            item_->unregisterItem();
        }
    } catch (const std::exception& error) {
        failure = AppLocalization::text(u"loginFailure"_s, {describeError(error)});
    }
    if (failure) {
        set(enabled_, busy_, needsApproval_, failure);
    }
    // Busy is still set here, so a setEnabled() call made by a changed() handler during the
    // read-back is dropped.
    refresh();
    set(enabled_, false, needsApproval_, error_);
}

void LoginItemSettings::openSystemSettings() {
    item_->openSystemSettings();
}
