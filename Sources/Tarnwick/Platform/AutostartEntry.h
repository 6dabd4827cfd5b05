#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The desktop entry in the XDG autostart folder that starts the application
// at login, read and written in freedesktop.org's desktop entry format.
namespace AutostartEntry {

// The entry's file name in the autostart folder.
inline constexpr const char* fileName = "local.dovrik.tarnwick.desktop";

// The argument that starts the application at login without its main window.
inline constexpr const char* backgroundArgument = "--background";

// What an existing entry says.
struct Contents {
    std::optional<QString> program;  // the first argument of Exec, unquoted
    bool hidden = false;             // Hidden=true
    bool autostartDisabled = false;  // X-GNOME-Autostart-enabled=false
    QStringList arguments;           // the arguments of Exec after the program, unquoted

    friend bool operator==(const Contents&, const Contents&) = default;
};

// The Exec value that runs `program` with `arguments`, as written in the
// file: each argument quoted when it holds a reserved character, with ", `, $
// and \ escaped inside the quotes, % doubled, and the string escapes on top.
QString execValue(const QString& program, const QStringList& arguments = {});

// The program and its arguments an Exec value (as written in the file) runs,
// split and unquoted as a desktop does; none when the value is empty or its
// quoting is broken.
std::optional<QStringList> commandOf(const QString& execValue);

// The program an Exec value runs: the first of commandOf().
std::optional<QString> programOf(const QString& execValue);

// The entry that starts `program` at login, in the background.
QByteArray make(const QString& program);

// The keys of the main group that decide whether the entry runs.
Contents parse(const QByteArray& bytes);

}  // namespace AutostartEntry
