/*
 * Makes Qt's own texts and formats follow the interface language. install() finds the catalogue's
 * suffix, loads the file and gives the translator to the application; applyLocale() separately
 * sets the default locale. Both work from the same language codes, and neither calls the other.
 */
#include "Appearance/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace QtTranslations {

QString catalogueSuffix(const QString& language) {
    if (language == u"zh-Hans"_s) {
        return u"zh_CN"_s;
    }
    if (language == u"zh-Hant"_s) {
        return u"zh_TW"_s;
    }
    if (language == u"ja"_s || language == u"ko"_s) {
        return language;
    }
    return {};
}

std::unique_ptr<QTranslator> load(const QString& language) {
    const QString suffix = catalogueSuffix(language);
    if (suffix.isEmpty()) {
        return nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(u"qtbase_"_s + suffix, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    return translator;
}

bool install(const QString& language) {
    std::unique_ptr<QTranslator> translator = load(language);
    // Until this has succeeded the translator belongs to the local pointer, which frees it on
    // failure.
    if (!translator || !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    // Installing does not take ownership, and a destroyed translator drops out of the application.
    // The application becomes its parent so that it lives on.
    translator.release()->setParent(QCoreApplication::instance());
    return true;
}

QLocale interfaceLocale(const QString& language, const QLocale& system) {
    struct Speech {
        QLocale::Language language;
        QLocale::Script script;  // AnyScript: every script of the language
        const char* name;
    };
    // English is the starting value, so a code not matched below is treated as English.
    Speech wanted {QLocale::English, QLocale::AnyScript, "en_US"};
    if (language == u"zh-Hans"_s) {
        wanted = {QLocale::Chinese, QLocale::SimplifiedHanScript, "zh_CN"};
    } else if (language == u"zh-Hant"_s) {
        wanted = {QLocale::Chinese, QLocale::TraditionalHanScript, "zh_TW"};
    } else if (language == u"ja"_s) {
        wanted = {QLocale::Japanese, QLocale::AnyScript, "ja_JP"};
    } else if (language == u"ko"_s) {
        wanted = {QLocale::Korean, QLocale::AnyScript, "ko_KR"};
    }
    // With "en", a system set to en_GB keeps its own formats, while de_DE gives way to en_US. With
    // "zh-Hant", zh_HK is kept but zh_CN is replaced, since its script differs.
    if (system.language() == wanted.language
        && (wanted.script == QLocale::AnyScript || system.script() == wanted.script)) {
        return system;
    }
    return QLocale(QString::fromLatin1(wanted.name));
}

void applyLocale(const QString& language) {
    // setDefault() does not alter QLocale::system(), so a later call for another language starts
    // again from the desktop's locale.
    QLocale::setDefault(interfaceLocale(language, QLocale::system()));
}

}  // namespace QtTranslations
