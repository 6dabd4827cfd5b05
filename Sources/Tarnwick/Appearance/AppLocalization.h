#pragma once

#include "Localization/TextArgument.h"
#include "Localization/TextTable.h"

#include <QList>
#include <QString>
#include <QStringList>

// The application's own string table: short keys ("appearanceSystem",
// "loginFailure") mapped to their simplified-Chinese source texts, which are
// in turn the keys of the per-language text tables. Usable from any thread.
namespace AppLocalization {

inline constexpr const char* bundleName = "Tarnwick_Tarnwick.bundle";
inline constexpr const char* chineseFolderName = "zh-hans.lproj";
inline constexpr const char* tableFileName = "Localizable.json";

// Where the application's resource bundle is looked for, first existing
// folder wins: beside the kit's text bundle, in each place the text lookup
// searches (the application folder's Resources, then the build's copy).
QStringList resourceBundleCandidates();

// The application's resource bundle, found once per process; empty when no
// candidate exists.
QString resourceBundle();

// The "zh-hans.lproj" folder inside `bundle`, or `bundle` itself when it has none.
QString chineseBundleIn(const QString& bundle);

// chineseBundleIn(resourceBundle()), found once per process.
QString chineseBundle();

// The string table of a bundle folder; empty when it has none or it cannot be read.
TextTable stringTable(const QString& bundle);

// The source text of a key, or the key itself when the table lacks it.
QString chineseText(const QString& key);

// The key's text in the interface language, formatted with the arguments.
QString text(const QString& key, const QList<TextArgument>& arguments = {});

}  // namespace AppLocalization
