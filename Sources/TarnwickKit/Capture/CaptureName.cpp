#include "Capture/CaptureName.h"

#include <QRegularExpression>

#include <algorithm>

namespace CaptureName {

namespace {

QString withoutExtension(const QString& fileName)
{
    // "Screenshot 2024-05-01.png.png" keeps one ".png"; a name that only
    // starts with a dot has no extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

}  // namespace

bool matches(const QString& fileName, const QStringList& prefixes)
{
    const QString base = withoutExtension(fileName);
    if (!std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& prefix) { return base.startsWith(prefix); }))
        return false;
    // \d is any Unicode decimal digit, as in the names the tool writes in other scripts.
    static const QRegularExpression date(QStringLiteral("\\d{4}[-年.]\\d{1,2}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    return date.match(base).hasMatch();
}

bool matchesCompactStamp(const QString& fileName, const QString& prefix)
{
    const QString base = withoutExtension(fileName);
    if (!base.startsWith(prefix))
        return false;
    static const QRegularExpression stamp(
        QStringLiteral("^[0-9]{4}(?<month>[0-9]{2})(?<day>[0-9]{2})_(?<hour>[0-9]{2})(?<minute>[0-9]{2})(?<second>[0-9]{2})(?![0-9])"));
    const QRegularExpressionMatch match = stamp.match(base.sliced(prefix.size()));
    if (!match.hasMatch())
        return false;
    const auto number = [&](const char* name) { return match.captured(QLatin1String(name)).toInt(); };
    // A leap second is a real second.
    return number("month") >= 1 && number("month") <= 12 && number("day") >= 1 && number("day") <= 31
        && number("hour") <= 23 && number("minute") <= 59 && number("second") <= 60;
}

}  // namespace CaptureName
