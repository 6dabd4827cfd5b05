#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The partial file of one transfer, held open from its creation to the end of
// the transfer. Every chunk goes into the file the host made, and the file
// finally stored is that same file, whatever another program puts at its name
// in the meantime (a link to a file elsewhere, for one).
class PartialFile {
public:
    // Deletes whatever is at `path` and creates a new empty file there. A file
    // that cannot be made keeps its error for the first append to report.
    explicit PartialFile(QString path);
    ~PartialFile();
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    const QString& path() const { return path_; }
    int descriptor() const { return descriptor_; }

    // Writes the bytes at `offset`. Throws FileError, also when the file is no
    // longer at its name (ENOENT).
    void append(const QByteArray& bytes, std::int64_t offset);

    // Throws FileError (ENOENT) unless the name still holds this very file.
    void checkName() const;

    // Gives this very file the name `destination`, never replacing anything
    // there (EEXIST), then drops the partial name. Throws FileError naming
    // `destination`, or the partial file when it is gone.
    void moveTo(const QString& destination);

    // Deletes whatever is at the partial name; a link there goes, never its target.
    void removeName() const;

private:
    QString path_;
    int descriptor_ = -1;
    int creationError_ = 0;
};
