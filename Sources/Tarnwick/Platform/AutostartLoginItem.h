#pragma once

#include "Platform/LoginItem.h"

#include <QString>

// The login item as the XDG autostart folder holds it: one desktop entry
// whose Exec names the running program. An entry the desktop was told to
// skip (Hidden, or GNOME's autostart switch off) counts as off, and one that
// names another program is left alone. Approval never occurs here.
class AutostartLoginItem final : public LoginItem {
public:
    // $XDG_CONFIG_HOME/autostart and the running executable.
    AutostartLoginItem();
    AutostartLoginItem(QString folder, QString program);

    QString entryPath() const;

    Status status() const override;
    // Writes the entry atomically; throws FileError when the folder or the file cannot be written.
    void registerItem() override;
    // Removes the entry when it names this program; throws FileError when it cannot.
    void unregisterItem() override;
    // Rewrites an entry that is on and names this program but does not say
    // what this version writes (an earlier one started the program without
    // the background argument); leaves every other entry alone. Throws
    // FileError when the rewrite fails.
    void keepInStep();
    // Opens the autostart folder in the file manager.
    void openSystemSettings() override;

private:
    bool namesThisProgram(const QString& program) const;

    QString folder_;
    QString program_;
};
