#pragma once

#include <QString>
#include <QStringList>

// The names the system screenshot tool gives its captures, screenshots and
// screen recordings alike: a localised prefix, then a date in the user's digits.
namespace CaptureName {

// True when `fileName`, without its last extension, starts with one of
// `prefixes` (exactly, case and blanks included) and contains a date: four
// decimal digits of any script, "-", "年" or ".", then one or two more.
bool matches(const QString& fileName, const QStringList& prefixes);

// True when `fileName`, without its last extension, is `prefix` followed by a
// compact stamp YYYYMMDD_HHMMSS in ASCII digits that names a real month, day,
// hour, minute and second, with no further digit after it (text may follow).
bool matchesCompactStamp(const QString& fileName, const QString& prefix);

}  // namespace CaptureName
