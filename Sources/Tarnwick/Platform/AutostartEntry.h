#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The desktop entry in the XDG autostart folder that starts the application
// at login, read and written in freedesktop.org's desktop entry format.
namespace AutostartEntry {

// The entry's file name in the autostart folder.
inline constexpr const char* fileName = "local.dovrik.tarnwick.desktop";

// What an existing entry says.
struct Contents {
    std::optional<QString> program;  // the first argument of Exec, unquoted
    bool hidden = false;             // Hidden=true
    bool autostartDisabled = false;  // X-GNOME-Autostart-enabled=false

    friend bool operator==(const Contents&, const Contents&) = default;
};

// The Exec value that runs `program` with no arguments, as written in the
// file: quoted when it holds a reserved character, with ", `, $ and \ escaped
// inside the quotes, % doubled, and the string escapes on top.
QString execValue(const QString& program);

// The program an Exec value (as written in the file) runs; none when the
// value is empty or its quoting is broken.
std::optional<QString> programOf(const QString& execValue);

// The entry that starts `program` at login.
QByteArray make(const QString& program);

// The keys of the main group that decide whether the entry runs.
Contents parse(const QByteArray& bytes);

}  // namespace AutostartEntry
