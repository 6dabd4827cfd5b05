#pragma once

#include "Platform/LoginItem.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// What the open-at-login switch shows and does. `enabled` always comes from
// the login item as it reads back, so a switch whose change failed snaps
// back. One change runs at a time; a flip while one runs is dropped.
class LoginItemSettings final : public QObject {
    Q_OBJECT

public:
    // Without a login item, the desktop's autostart entry.
    explicit LoginItemSettings(std::shared_ptr<LoginItem> item = {}, QObject* parent = nullptr);

    bool enabled() const { return enabled_; }
    bool busy() const { return busy_; }
    bool needsApproval() const { return needsApproval_; }
    const std::optional<QString>& error() const { return error_; }

    // Reads the registration again; busy and error stay as they are.
    void refresh();
    // Returns at once; the change runs from the event loop and ends with a
    // refresh. Ignored while a change is under way.
    void setEnabled(bool wanted);
    // Where the desktop lets the user approve it.
    void openSystemSettings();

signals:
    void changed();

private:
    void change(bool wanted);
    void set(bool enabled, bool busy, bool needsApproval, std::optional<QString> error);

    std::shared_ptr<LoginItem> item_;
    bool enabled_ = false;
    bool busy_ = false;
    bool needsApproval_ = false;
    std::optional<QString> error_;
};
