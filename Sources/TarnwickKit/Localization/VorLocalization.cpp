/*
 * Settles the interface language once per process and serves texts in it. currentLanguage() takes
 * the environment's choice or else the stored one, and resolve() turns it into a supported code,
 * walking the system's preferences if needed. language() and processTable() each keep their first
 * result, so a changed preference reaches text() only after a restart, while currentLanguage()
 * reads everything afresh.
 */
#include "Localization/VorLocalization.h"

#include "Localization/TextTable.h"
#include "Platform/PreferenceStore.h"

#include <optional>

namespace {

// Keeps unset apart from empty: a variable set to nothing still overrides the stored choice.
std::optional<QString> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name);
}

// The choice stored in the application's standard defaults, when it is a
// text. The helper programs read the same domain, so all three agree; an
// isolated run keeps its language choice there too.
std::optional<QString> storedChoice() {
    return PreferenceStore::standardDefaults().stringValue(QString::fromLatin1(VorLocalization::preferenceKey));
}

const TextTable& processTable() {
    // A function-local static: the first caller loads, concurrent callers wait.
    static const TextTable table = TextTable::load(VorLocalization::language());
    return table;
}

}  // namespace

namespace VorLocalization {

QStringList supportedLanguages() {
    return {QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("ja"),
            QStringLiteral("ko")};
}

QString text(const QString& key, const QList<TextArgument>& arguments) {
    return processTable().text(key, arguments);
}

QString language() {
    static const QString fixed = currentLanguage();
    return fixed;
}

// An exact supported code wins. Otherwise the first preference with a known prefix decides, so
// "fr" followed by "ja-JP" gives "ja"; with no match the answer is "en".
QString resolve(const QString& requested, const QStringList& preferredLanguages) {
    if (supportedLanguages().contains(requested)) {
        return requested;
    }
    for (const QString& identifier : preferredLanguages) {
        if (identifier.startsWith(u"zh")) {
            const bool traditional = identifier.contains(u"Hant") || identifier.contains(u"TW") ||
                                     identifier.contains(u"HK") || identifier.contains(u"MO");
            return traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
        }
        if (identifier.startsWith(u"ja")) {
            return QStringLiteral("ja");
        }
        if (identifier.startsWith(u"ko")) {
            return QStringLiteral("ko");
        }
        if (identifier.startsWith(u"en")) {
            return QStringLiteral("en");
        }
    }
    return QStringLiteral("en");
}

QString languageIdentifier(const QString& posixName) {
    QString name = posixName.trimmed();
    const qsizetype modifier = name.indexOf(u'@');
    if (modifier >= 0) {
        name.truncate(modifier);
    }
    const qsizetype codeset = name.indexOf(u'.');
    if (codeset >= 0) {
        name.truncate(codeset);
    }
    // Tested after the cuts, so that "C.UTF-8" also counts as no language. "zh_TW.UTF-8" becomes
    // "zh-TW".
    if (name.isEmpty() || name == u"C" || name == u"POSIX") {
        return {};
    }
    name.replace(u'_', u'-');
    return name;
}

QStringList systemPreferredLanguages() {
    // The order is the priority, as resolve() stops at its first match: the colon-separated list
    // in LANGUAGE comes before the single locale names. Unset variables give empty names, which
    // are dropped below.
    QStringList names = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        names << qEnvironmentVariable(variable);
    }
    QStringList identifiers;
    for (const QString& name : names) {
        const QString identifier = languageIdentifier(name);
        if (!identifier.isEmpty()) {
            identifiers << identifier;
        }
    }
    return identifiers;
}

QString currentLanguage() {
    QString requested;
    if (const std::optional<QString> overridden = environmentValue(environmentVariable)) {
        requested = *overridden;
    } else {
        // "system" is not a supported code, which is what sends resolve() on to the preference
        // list.
        requested = storedChoice().value_or(QStringLiteral("system"));
    }
    return resolve(requested, systemPreferredLanguages());
}

}  // namespace VorLocalization
