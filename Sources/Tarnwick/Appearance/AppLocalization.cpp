/*
 * Turns a short key into text in two steps: the key gives a Chinese source text from the
 * application's own table, and that text is looked up in turn for the interface language. The
 * bundle folder, its Chinese folder and the table are each found on first use and then kept for
 * the life of the process. A bundle that appears later is therefore not noticed.
 */
#include "Appearance/AppLocalization.h"

#include "Localization/VorLocalization.h"

#include <QFileInfo>

namespace AppLocalization {

QStringList resourceBundleCandidates()
{
    QStringList candidates;
    for (const QString& kitBundle : TextTable::bundleCandidates()) {
        // Takes the folder that holds the kit's bundle, so "/a/Kit.bundle" gives
        // "/a/Tarnwick_Tarnwick.bundle".
        candidates << QFileInfo(kitBundle).path() + u'/' + QString::fromLatin1(bundleName);
    }
    candidates.removeDuplicates();
    return candidates;
}

QString resourceBundle()
{
    static const QString found = [] {
        for (const QString& candidate : resourceBundleCandidates()) {
            if (QFileInfo(candidate).isDir()) {
                return candidate;
            }
        }
        return QString();
    }();
    return found;
}

QString chineseBundleIn(const QString& bundle)
{
    if (bundle.isEmpty()) {
        return bundle;
    }
    const QString folder = bundle + u'/' + QString::fromLatin1(chineseFolderName);
    return QFileInfo(folder).isDir() ? folder : bundle;
}

QString chineseBundle()
{
    static const QString found = chineseBundleIn(resourceBundle());
    return found;
}

TextTable stringTable(const QString& bundle)
{
    if (bundle.isEmpty()) {
        return {};
    }
    return TextTable::read(bundle + u'/' + QString::fromLatin1(tableFileName));
}

QString chineseText(const QString& key)
{
    static const TextTable table = stringTable(chineseBundle());
    return table.lookup(key);
}

QString text(const QString& key, const QList<TextArgument>& arguments)
{
    return VorLocalization::text(chineseText(key), arguments);
}

}  // namespace AppLocalization
