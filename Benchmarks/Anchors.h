#pragma once

// Other programs doing the work the application does, measured in the same
// run as its figures. They run as children of the benchmark, so on the cores
// it is pinned to (taskset), as the program it starts does.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// Wall milliseconds `program` took with `arguments`; nothing when it could
// not start, failed or ran out of time.
inline std::optional<double> timedRunMs(const QString& program, const QStringList& arguments,
                                        int timeoutMs = 600000) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return std::nullopt;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

// ImageMagick's `convert`; empty when it is not installed.
inline QString imageMagickConvert() {
    return QStandardPaths::findExecutable(QStringLiteral("convert"));
}

// Wall milliseconds of `convert` with `arguments`; nothing when ImageMagick
// is not installed or failed.
inline std::optional<double> imageMagickMs(const QStringList& arguments) {
    const QString convert = imageMagickConvert();
    return convert.isEmpty() ? std::nullopt : timedRunMs(convert, arguments);
}

// The peak resident memory of `program` with `arguments`, in MB, from GNU
// time; nothing when either is missing or the program failed.
inline std::optional<double> peakMBOf(const QString& program, const QStringList& arguments) {
    if (program.isEmpty() || !QFile::exists(QStringLiteral("/usr/bin/time"))) {
        return std::nullopt;
    }
    QProcess time;
    time.start(QStringLiteral("/usr/bin/time"), QStringList {QStringLiteral("-v"), program} + arguments);
    if (!time.waitForFinished(1200000) || time.exitCode() != 0) {
        return std::nullopt;
    }
    const auto match = QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"))
                           .match(QString::fromLocal8Bit(time.readAllStandardError()));
    return match.hasMatch() ? std::optional(match.captured(1).toDouble() / 1024.0) : std::nullopt;
}

// Pillow opening, loading and making a thumbnail of at most `side` pixels
// of each file, one after the other in one Python process, three rounds:
// the median round's CPU milliseconds per file. Only the loop counts, not
// Python's start. Nothing when no Python at hand has Pillow (Debian's
// python3-pil serves /usr/bin/python3, which a python3 earlier on the PATH
// may not be).
inline std::optional<double> pillowDecodeAndThumbnailCpuMs(const QStringList& paths, int side) {
    static const QString script = QStringLiteral(
        "import sys, time\n"
        "from PIL import Image\n"
        "side, paths = int(sys.argv[1]), sys.argv[2:]\n"
        "rounds = []\n"
        "for _ in range(3):\n"
        "    start = time.process_time()\n"
        "    for path in paths:\n"
        "        with Image.open(path) as image:\n"
        "            image.load()\n"
        "            image.thumbnail((side, side))\n"
        "    rounds.append((time.process_time() - start) * 1000 / len(paths))\n"
        "print(sorted(rounds)[1])\n");
    if (paths.isEmpty()) {
        return std::nullopt;
    }
    QStringList pythons {QStringLiteral("/usr/bin/python3")};
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!onPath.isEmpty()) {
        pythons << onPath;
    }
    for (const QString& python : pythons) {
        QProcess process;
        process.start(python, QStringList {QStringLiteral("-c"), script, QString::number(side)} + paths);
        if (process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit &&
            process.exitCode() == 0) {
            bool number = false;
            const double milliseconds = process.readAllStandardOutput().trimmed().toDouble(&number);
            if (number) {
                return milliseconds;
            }
        }
    }
    return std::nullopt;
}
