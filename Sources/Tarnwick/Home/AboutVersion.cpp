/*
 * Builds the version text from two looked-up values, each with a fixed default, and shows a single
 * number where the build equals the version.
 */
#include "Home/AboutVersion.h"

#include "Appearance/AppInformation.h"
#include "Appearance/AppLocalization.h"
#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

namespace AboutVersion {

namespace {

// The type is tested because toString() would convert numbers too: a build stored as the integer 7
// gives the fallback "1", not "7". An empty string is still a text and is kept.
QString textOr(const Lookup& lookup, const char* key, const char* fallback) {
    const std::optional<QVariant> value = lookup(QString::fromLatin1(key));
    if (value && value->typeId() == QMetaType::QString) {
        return value->toString();
    }
    return QString::fromLatin1(fallback);
}

}  // namespace

QString line(const Lookup& lookup) {
    const QString shortVersion = textOr(lookup, shortVersionKey, defaultShortVersion);
    const QString build = textOr(lookup, buildKey, defaultBuild);
    // A build that is the version itself says nothing new.
    if (build == shortVersion) {
        return VorLocalization::text(u"版本 %1$@"_s, {shortVersion});
    }
    return AppLocalization::text(u"version"_s, {shortVersion, build});
}

QString line() {
    return line([](const QString& key) { return AppInformation::value(key); });
}

}  // namespace AboutVersion
