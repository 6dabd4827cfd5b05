/*
 * Computes folder paths from environment variables and the location of the running executable.
 * Nothing is cached or created: each call reads the environment again, and the more specific
 * folders are built by appending to the general ones.
 */
#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

// An unset variable and one set to nothing both come back empty, so callers treat the two alike
// and fall back.
QString environment(const char* name) {
    return QString::fromLocal8Bit(qgetenv(name));
}

QString executablePath() {
    if (QCoreApplication::instance()) {
        return QCoreApplication::applicationFilePath();
    }
    // Without an application object (early in main, or in a plain helper) ask the kernel.
    char buffer[4096];
    // readlink adds no terminator, so one byte is held back for the one written below.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        return {};
    }
    buffer[length] = '\0';
    return QString::fromLocal8Bit(buffer);
}

}  // namespace

namespace AppPaths {

QString homeDirectory() {
    const QString home = environment("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString dataDirectory() {
    const QString isolated = environment("TARNWICK_DATA_DIR");
    if (!isolated.isEmpty()) {
        // The override is the data folder itself; the "/Tarnwick" suffix is added only to the XDG
        // base.
        return QDir::cleanPath(isolated);
    }
    QString base = environment("XDG_DATA_HOME");
    if (base.isEmpty()) {
        base = homeDirectory() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(base + QStringLiteral("/Tarnwick"));
}

bool isIsolated() {
    return !environment("TARNWICK_DATA_DIR").isEmpty();
}

QString configHome() {
    const QString base = environment("XDG_CONFIG_HOME");
    return QDir::cleanPath(base.isEmpty() ? homeDirectory() + QStringLiteral("/.config") : base);
}

QString preferencesDirectory() {
    return configHome() + QStringLiteral("/Tarnwick/preferences");
}

QString bundleDirectory() {
    const QString override = environment("VORLANE_BUNDLE_DIR");
    if (!override.isEmpty()) {
        return QDir::cleanPath(override);
    }
    const QFileInfo executable(executablePath());
    // The ".." is resolved in the text of the path: an executable in /opt/Vorlane/bin has the
    // absolute path /opt/Vorlane/bin, which becomes /opt/Vorlane.
    return QDir::cleanPath(executable.absolutePath() + QStringLiteral("/.."));
}

QString executableDirectory() {
    const QString path = executablePath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString resourcesDirectory() {
    return bundleDirectory() + QStringLiteral("/Resources");
}

}  // namespace AppPaths
