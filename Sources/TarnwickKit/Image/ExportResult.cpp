/*
 * Answers from memory first, and from the written file once `data` is empty.
 */
#include "Image/ExportResult.h"

#include "Platform/PosixFile.h"

#include <QFileInfo>

QByteArray ExportResult::bytes() const
{
    // With neither source the result is empty, not an error.
    if (!data.isEmpty() || file.isEmpty())
        return data;
    return PosixFile::read(file);
}

qint64 ExportResult::byteCount() const
{
    if (!data.isEmpty() || file.isEmpty())
        return data.size();
    return fileBytes > 0 ? fileBytes : QFileInfo(file).size();
}
