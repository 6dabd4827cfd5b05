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
    if (!translator || !QCoreApplication::installTranslator(translator.get())) {
        return false;
    }
    translator.release()->setParent(QCoreApplication::instance());
    return true;
}

}  // namespace QtTranslations
