#include "Appearance/QtTranslations.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(QtTranslations, everyLanguageButEnglishHasQtsOwnCatalogue) {
    struct Case {
        const char* language;
        const char* suffix;
    };
    for (const Case& c : {Case {"zh-Hans", "zh_CN"}, Case {"zh-Hant", "zh_TW"}, Case {"ja", "ja"}, Case {"ko", "ko"}}) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(QtTranslations::catalogueSuffix(QString::fromLatin1(c.language)), QString::fromLatin1(c.suffix));
        const std::unique_ptr<QTranslator> translator = QtTranslations::load(QString::fromLatin1(c.language));
        ASSERT_TRUE(translator) << "Qt's catalogue is missing: is qt6-translations-l10n installed?";
        for (const auto& [context, label] : {std::pair {"QFileDialog", "Look in:"}, {"QFileDialog", "Files of type:"},
                                              {"QPlatformTheme", "Cancel"}, {"QFileDialog", "Find Directory"}}) {
            const QString translated = translator->translate(context, label);
            EXPECT_FALSE(translated.isEmpty()) << label;
            EXPECT_NE(translated, QString::fromLatin1(label));
        }
    }
    EXPECT_EQ(QtTranslations::catalogueSuffix(u"en"_s), QString());
    EXPECT_FALSE(QtTranslations::load(u"en"_s)) << "English needs no catalogue";
}

TEST(QtTranslations, anOpenPanelMadeAfterInstallingSpeaksTheLanguage) {
    auto labelText = [] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        const auto* label = dialog.findChild<QLabel*>(u"lookInLabel"_s);
        return label ? label->text() : QString();
    };
    ASSERT_EQ(labelText(), u"Look in:"_s);
    const std::unique_ptr<QTranslator> translator = QtTranslations::load(u"ja"_s);
    ASSERT_TRUE(translator);
    QCoreApplication::installTranslator(translator.get());
    const QString japanese = labelText();
    QCoreApplication::removeTranslator(translator.get());
    EXPECT_EQ(japanese, translator->translate("QFileDialog", "Look in:"));
    EXPECT_NE(japanese, u"Look in:"_s);
}
