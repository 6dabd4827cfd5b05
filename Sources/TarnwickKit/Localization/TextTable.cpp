/*
 * Loads one language's JSON file into a hash and answers lookups from it. load() picks the bundle
 * folder and read() returns either the complete table or an empty one, never a part. As lookup()
 * falls back to the key, a failed load still leaves texts to show, and callers get no error.
 */
#include "Localization/TextTable.h"

#include "Localization/TextFormat.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

QStringList TextTable::bundleCandidates() {
    const QString name = QString::fromLatin1(bundleName);
    QStringList candidates;
    candidates << AppPaths::resourcesDirectory() + u'/' + name;
    const QString executable = AppPaths::executableDirectory();
    // Without this test an empty path would turn into a folder at the root of the file system.
    if (!executable.isEmpty()) {
        candidates << QDir::cleanPath(executable + QStringLiteral("/../Resources/") + name);
    }
#ifdef TARNWICK_KIT_BUNDLE_DIR
    candidates << QStringLiteral(TARNWICK_KIT_BUNDLE_DIR);
#endif
    // Keeps the first of equal paths, so the order of preference stays.
    candidates.removeDuplicates();
    return candidates;
}

TextTable TextTable::load(const QString& language) {
    for (const QString& bundle : bundleCandidates()) {
        if (QFileInfo(bundle).isDir()) {
            // The first bundle found decides, even when it lacks this language.
            return read(bundle + u'/' + language + QStringLiteral(".json"));
        }
    }
    return {};
}

TextTable TextTable::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return {};
    }
    const QJsonObject object = document.object();
    QHash<QString, QString> entries;
    entries.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it) {
        // One value of another kind discards the whole file, including entries already collected.
        if (!it.value().isString()) {
            return {};
        }
        entries.insert(it.key(), it.value().toString());
    }
    return TextTable(std::move(entries));
}

QString TextTable::lookup(const QString& key) const {
    const auto found = entries_.constFind(key);
    return found == entries_.constEnd() ? key : *found;
}

QString TextTable::text(const QString& key, const QList<TextArgument>& arguments) const {
    const QString found = lookup(key);
    // A text "100%%" comes back unchanged here, but as "100%" once there are arguments.
    if (arguments.isEmpty()) {
        return found;
    }
    return TextFormat::format(found, arguments);
}
