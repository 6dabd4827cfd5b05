#include "Home/AboutVersion.h"

#include "Appearance/AppInformation.h"
#include "Appearance/AppLocalization.h"

using namespace Qt::StringLiterals;

namespace AboutVersion {

namespace {

QString textOr(const Lookup& lookup, const char* key, const char* fallback) {
    const std::optional<QVariant> value = lookup(QString::fromLatin1(key));
    if (value && value->typeId() == QMetaType::QString) {
        return value->toString();
    }
    return QString::fromLatin1(fallback);
}

}  // namespace

QString line(const Lookup& lookup) {
    return AppLocalization::text(u"version"_s, {textOr(lookup, shortVersionKey, defaultShortVersion),
                                                textOr(lookup, buildKey, defaultBuild)});
}

QString line() {
    return line([](const QString& key) { return AppInformation::value(key); });
}

}  // namespace AboutVersion
