#pragma once

// What the benchmarks that run the program, or its controller, in an
// isolated data folder share: starting it, waiting on it, reading what it left.

#include <QBuffer>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <random>

#include <signal.h>
#include <sys/prctl.h>

inline bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// The program dies with the benchmark, whatever ends the benchmark.
inline void startTied(QProcess& process, const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
}

// A virtual X server for the program, tied to the benchmark; its display
// name once it says it is ready, or nothing, and the run skipped, when it
// did not start.
inline std::optional<QString> startDisplay(benchmark::State& run, QProcess& server) {
    startTied(server, QStringLiteral("Xvfb"),
              {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
               QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")},
              QProcessEnvironment::systemEnvironment());
    QByteArray number;
    if (!waitFor([&] {
            server.waitForReadyRead(100);
            number += server.readAllStandardOutput();
            return number.contains('\n');
        }, 30000)) {
        run.SkipWithError("Xvfb did not start");
        return std::nullopt;
    }
    return QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The machine's load over the last minute, given beside each figure.
inline double loadAverage() {
    return readFile(QStringLiteral("/proc/loadavg")).split(' ').front().toDouble();
}

// The environment of the program on `display`, with everything it keeps
// under `home` (its data folder is home/data) and no session of the user's:
// no bus, no screenshot or recordings folder of its own, no scaling.
inline QProcessEnvironment isolatedProgramEnvironment(const QString& home, const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    environment.insert(QStringLiteral("TARNWICK_DATA_DIR"), home + QStringLiteral("/data"));
    for (const char* name : {"XAUTHORITY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_SCALE_FACTOR", "TARNWICK_WATCH_DIR",
                             "TARNWICK_VIDEO_WATCH_DIR", "TARNWICK_ENABLE_THUMBNAIL_LEASE", "VORLANE_BUNDLE_DIR"}) {
        environment.remove(QString::fromLatin1(name));
    }
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return environment;
}

inline int transferCopies(const QString& dataFolder) {
    int count = 0;
    QDirIterator files(dataFolder + QStringLiteral("/transfers"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// A controller in this process keeps to the folders under `home`.
inline void isolate(const QString& home) {
    ::setenv("TARNWICK_DATA_DIR", QFile::encodeName(home + QStringLiteral("/data")).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/share")).constData(), 1);
    for (const char* name : {"TARNWICK_WATCH_DIR", "TARNWICK_ENABLE_THUMBNAIL_LEASE", "TARNWICK_VIDEO_WATCH_DIR"}) {
        ::unsetenv(name);
    }
}

// The image as a file of `format` holds it.
inline QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A full-HD window-like screenshot, different for each seed, as PNG bytes.
inline QByteArray fullHdScreenshotPng(unsigned seed) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 1920, 40), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 40, 300, 1040), QColor(236, 238, 242));
    std::mt19937 random(seed);
    for (int y = 80; y < 1040; y += 30) {
        for (int x = 330; x < 1800; x += 20 + int(random() % 36)) {
            painter.fillRect(QRect(x, y, 10 + int(random() % 24), 14), QColor(40 + int(random() % 60), 40, 50));
        }
    }
    painter.end();
    return encoded(image, "PNG");
}
