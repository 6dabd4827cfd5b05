#include "Image/ExportResult.h"

#include "Platform/PosixFile.h"

QByteArray ExportResult::bytes() const
{
    if (!data.isEmpty() || file.isEmpty())
        return data;
    return PosixFile::read(file);
}
