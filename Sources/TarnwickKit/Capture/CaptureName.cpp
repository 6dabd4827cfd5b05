#include "Capture/CaptureName.h"

#include <QRegularExpression>

#include <algorithm>

namespace CaptureName {

bool matches(const QString& fileName, const QStringList& prefixes)
{
    // "Screenshot 2024-05-01.png.png" keeps one ".png"; a name that only
    // starts with a dot has no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    if (!std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& prefix) { return base.startsWith(prefix); }))
        return false;
    // \d is any Unicode decimal digit, as in the names the tool writes in other scripts.
    static const QRegularExpression date(QStringLiteral("\\d{4}[-年.]\\d{1,2}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return date.match(base).hasMatch();
}

}  // namespace CaptureName
