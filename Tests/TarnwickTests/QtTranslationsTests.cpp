/*
 * Checks that Qt's own texts and formats follow the interface language. The first tests take the
 * pieces apart: which catalogue a language maps to, what that catalogue translates, and which
 * locale results from a language and a system locale. The last one applies Japanese for the whole
 * process and reads the result back from a file panel. Translators and the default locale are
 * process-wide, so each test that changes them puts them back, and panels are built only after the
 * change they should show.
 */
#include "Appearance/QtTranslations.h"
#include "Widgets/QtDialogs.h"

#include "TestSupport.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeView>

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
        // A lookup that finds nothing returns an empty string, so a label missing from the
        // catalogue fails the first check, and one left in English fails the second.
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

// The same label is read from a fresh panel before and after the translator is installed; the
// first reading proves that no other translation is active.
TEST(QtTranslations, anOpenPanelMadeAfterInstallingSpeaksTheLanguage) {
    auto labelText = [] {
        QFileDialog dialog;
        // Only Qt's own widget panel has child widgets to search; a missing label yields an empty
        // string, which fails the comparisons below.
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
    // The translator answers directly even when it is no longer installed, so the expected text
    // need not be written out here.
    EXPECT_EQ(japanese, translator->translate("QFileDialog", "Look in:"));
    EXPECT_NE(japanese, u"Look in:"_s);
}

TEST(QtTranslations, theInterfaceLocaleKeepsTheSystemsOwnOnlyWhileItSpeaksTheLanguage) {
    struct Case {
        const char* language;
        const char* system;
        const char* expected;
    };
    // The script decides for Chinese, not the language code alone: zh_SG is written in simplified
    // characters and stays for zh-Hans, while zh_TW is traditional and gives way to zh_CN.
    const Case cases[] = {
        {"en", "en_GB", "en_GB"},       {"en", "de_DE", "en_US"},       {"zh-Hans", "en_US", "zh_CN"},
        {"zh-Hans", "zh_SG", "zh_SG"},  {"zh-Hans", "zh_TW", "zh_CN"},  {"zh-Hant", "zh_HK", "zh_HK"},
        {"zh-Hant", "zh_CN", "zh_TW"},  {"ja", "en_US", "ja_JP"},       {"ko", "en_US", "ko_KR"},
        {"ko", "ko_KR", "ko_KR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " on " + c.system);
        EXPECT_EQ(QtTranslations::interfaceLocale(QString::fromLatin1(c.language), QLocale(QString::fromLatin1(c.system))),
                  QLocale(QString::fromLatin1(c.expected)));
    }
}

namespace {

// Puts the application's default locale back when the test ends.
struct DefaultLocale {
    ~DefaultLocale() { QLocale::setDefault(saved); }
    // Default construction copies the default locale of that moment, so the object must be made
    // before the locale is changed.
    QLocale saved;
};

}  // namespace

// On an English desktop, a Japanese interface: the open panel's filter, its
// type column, sizes and dates are Japanese, not the system's.
TEST(QtTranslations, anOpenPanelNamesTypesSizesAndDatesInTheInterfaceLanguage) {
    DefaultLocale restore;
    const QString englishFilter = QtDialogs::openFilter({u"image/png"_s, u"image/jpeg"_s});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"a.png"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    // Flushed before the time is set, because buffered bytes written out later would move the
    // modification time again.
    ASSERT_TRUE(file.flush());
    const QDateTime modified(QDate(2026, 3, 4), QTime(15, 6));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QtTranslations::applyLocale(u"ja"_s);
    const QLocale japanese(u"ja_JP"_s);
    ASSERT_EQ(QLocale(), QtTranslations::interfaceLocale(u"ja"_s, QLocale::system()));
    const QString filter = QtDialogs::openFilter({u"image/png"_s, u"image/jpeg"_s});
    EXPECT_TRUE(filter.contains(u"画像"_s)) << filter.toStdString();
    EXPECT_NE(filter, englishFilter);
    EXPECT_TRUE(filter.contains(u"*.png"_s) && filter.contains(u"*.jpg"_s)) << filter.toStdString();

    QFileDialog dialog(nullptr, u"Open"_s, folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    QtDialogs::speakInterfaceLanguage(dialog);
    dialog.show();
    // What the panel's detail view shows, through whatever model it is given.
    const auto* view = dialog.findChild<QTreeView*>(u"treeView"_s);
    ASSERT_TRUE(view);
    const QAbstractItemModel* shown = view->model();
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(files);
    // Columns are those of the file system model: 1 is size, 2 type, 3 modification date. If the
    // view shows a proxy, the source index has to be mapped first, since an index is valid only
    // for its own model.
    const auto cell = [&](int column) {
        QModelIndex index = files->index(path, column);
        if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(shown)) {
            index = proxy->mapFromSource(index);
        }
        return shown->data(index).toString();
    };
    // The model gathers file details in the background, so the cells may be empty at first.
    ASSERT_TRUE(waitUntil([&] { return !cell(2).isEmpty() && !cell(3).isEmpty(); }, 30000));
    EXPECT_TRUE(cell(2).contains(u"画像"_s)) << cell(2).toStdString();
    // 5000 bytes are 5000 / 1024, about 4.88 KiB.
    EXPECT_EQ(cell(1), japanese.formattedDataSize(5000));
    EXPECT_EQ(cell(3), japanese.toString(modified, QLocale::ShortFormat));
    // Not what the system's locale would say.
    ASSERT_NE(japanese.toString(modified, QLocale::ShortFormat), QLocale::system().toString(modified, QLocale::ShortFormat));
    dialog.hide();
}
