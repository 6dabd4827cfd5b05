#pragma once

#include <QString>

#include <stdexcept>

// A failed file-system operation, the kind of error the platform's file calls
// report. It carries the path it concerns (empty when the caller keeps it to
// itself) and the system's errno value when there was one.
class FileError : public std::runtime_error {
public:
    enum class Code {
        fileNoSuchFile,
        fileReadNoPermission,
        fileReadUnknown,
        fileReadCorruptFile,
        fileWriteNoPermission,
        fileWriteOutOfSpace,
        fileWriteFileExists,
        fileWriteVolumeReadOnly,
        fileWriteUnknown,
    };

    FileError(Code code, QString path = {}, int posixError = 0);

    // The error of a failed read or write call from its errno value.
    static FileError reading(int posixError, const QString& path);
    static FileError writing(int posixError, const QString& path);

    Code code() const { return code_; }
    const QString& path() const { return path_; }
    int posixError() const { return posixError_; }

    // The user text: names the file when the error carries a path.
    QString localizedDescription() const;

private:
    Code code_;
    QString path_;
    int posixError_;
};
