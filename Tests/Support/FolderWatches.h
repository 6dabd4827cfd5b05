#pragma once

// How a program watched from outside, by a test or a benchmark, watches its
// folders: read from its descriptors under /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>

// How many folder watches (inotify) process `pid` holds on `folder`; -1 when
// the folder cannot be looked at.
inline int folderWatches(qint64 pid, const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0) {
        return -1;
    }
    // The kernel writes the device in its own encoding.
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(status.st_ino), 16) + ' ';
    const QByteArray device =
        "sdev:" + QByteArray::number(qulonglong(major(status.st_dev)) << 20 | minor(status.st_dev), 16) + ' ';
    const QString descriptors = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    int count = 0;
    for (const QString& descriptor : QDir(descriptors).entryList(QDir::Files)) {
        QFile info(descriptors + u'/' + descriptor);
        if (!info.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("inotify ") && line.contains(inode) && line.contains(device)) {
                ++count;
            }
        }
    }
    return count;
}
