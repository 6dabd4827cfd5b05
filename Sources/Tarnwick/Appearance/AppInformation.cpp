/*
 * Looks up single values in the application folder's property list. Nothing is cached, so each
 * lookup reads and parses the file again and sees its present contents.
 */
#include "Appearance/AppInformation.h"

#include "Platform/AppPaths.h"
#include "Platform/PosixFile.h"
#include "Platform/PropertyList.h"

#include <QVariantMap>

namespace AppInformation {

QString path()
{
    return AppPaths::bundleDirectory() + QStringLiteral("/Info.plist");
}

std::optional<QVariant> value(const QString& key)
{
    const auto [bytes, error] = PosixFile::tryRead(path());
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<QVariant> root = PropertyList::parse(*bytes);
    // The root of a property list can be something other than a dictionary, such as an array, and
    // a key lookup has no meaning there.
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap dictionary = root->toMap();
    const auto found = dictionary.constFind(key);
    if (found == dictionary.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<QString> websiteURL()
{
    const std::optional<QVariant> website = value(QString::fromLatin1(websiteKey));
    if (!website || website->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return website->toString();
}

}  // namespace AppInformation
