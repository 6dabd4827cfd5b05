/*
 * Checks the two-step lookup behind the application's labels: a key gives a Chinese text, and that
 * text is in turn the key into one table per interface language. The first tests compare the
 * resource files with each other and with keys the application uses; the later ones follow a key
 * through the localisation functions to the shown text. For example, appearanceSystem gives 跟随系统,
 * which English shows as System. A miss at either step hands the key back unchanged, which the
 * checks use to tell a missing entry from a present one.
 */
#include "Appearance/AppAppearance.h"
#include "Appearance/AppLocalization.h"

#include "Localization/TextTable.h"
#include "Localization/VorLocalization.h"

#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString sourceTable = u"/Resources/Tarnwick_Tarnwick.bundle/zh-hans.lproj/Localizable.json"_s;

QString kitTablePath(const QString& code)
{
    return sourceDirectory() + u"/Resources/Tarnwick_TarnwickKit.bundle/"_s + code + u".json"_s;
}

TextTable kitTable(const QString& code)
{
    return TextTable::read(kitTablePath(code));
}

// Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
// that returns one. Input that is not a JSON object therefore still yields an empty object, so
// callers assert that the result is not empty.
QJsonObject jsonObject(const QString& path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readFile(path), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": " << error.errorString().toStdString();
    EXPECT_TRUE(document.isObject()) << path.toStdString();
    return document.object();
}

}  // namespace

TEST(AppStringTable, everyValueIsAKeyOfAllFiveTextTables)
{
    const QJsonObject table = jsonObject(sourceDirectory() + sourceTable);
    ASSERT_FALSE(table.isEmpty());

    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject texts = jsonObject(kitTablePath(code));
        ASSERT_FALSE(texts.isEmpty()) << code.toStdString();
        for (auto it = table.begin(); it != table.end(); ++it) {
            // toString() would turn a non-string value into an empty text, hiding what is really
            // wrong with the entry.
            ASSERT_TRUE(it.value().isString()) << it.key().toStdString();
            EXPECT_TRUE(texts.contains(it.value().toString()))
                << code.toStdString() << ".json lacks \"" << it.value().toString().toStdString() << "\" (key "
                << it.key().toStdString() << ")";
        }
    }
}

TEST(AppStringTable, holdsEveryKeyTheApplicationAsksFor)
{
    TestHome home;
    const TextTable table = AppLocalization::stringTable(AppLocalization::chineseBundle());
    ASSERT_FALSE(table.isEmpty()) << "no string table in " << AppLocalization::chineseBundle().toStdString();
    for (const AppAppearance appearance : allAppAppearances) {
        EXPECT_NE(table.lookup(titleKey(appearance)), titleKey(appearance)) << titleKey(appearance).toStdString();
    }

    // The login failure takes its one argument, the reason, in every language.
    const QString loginFailure = table.lookup(u"loginFailure"_s);
    ASSERT_NE(loginFailure, u"loginFailure"_s);
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        // A text without a placeholder would lose the reason, and a leftover percent sign would
        // mean a placeholder that the single argument did not fill; both fail here.
        const QString shown = kitTable(code).text(loginFailure, {u"操作不允许"_s});
        EXPECT_TRUE(shown.contains(u"操作不允许"_s) && !shown.contains(u'%')) << code.toStdString() << ": "
                                                                              << shown.toStdString();
    }
}

TEST(AppStringTable, keyedTextsResolveThroughTheInterfaceLanguage)
{
    TestHome home;
    home.useLanguage(u"en"_s);
    ASSERT_EQ(AppLocalization::resourceBundle(), vorlaneDirectory() + u"/Resources/Tarnwick_Tarnwick.bundle"_s);
    EXPECT_EQ(AppLocalization::chineseBundle(), AppLocalization::resourceBundle() + u"/zh-hans.lproj"_s);

    EXPECT_EQ(AppLocalization::chineseText(u"appearanceSystem"_s), u"跟随系统"_s);
    EXPECT_EQ(AppLocalization::chineseText(u"noSuchKey"_s), u"noSuchKey"_s);
    EXPECT_EQ(title(AppAppearance::system), u"System"_s);
    EXPECT_EQ(title(AppAppearance::light), u"Light"_s);
    EXPECT_EQ(title(AppAppearance::dark), u"Dark"_s);
    // The reason is passed alongside the key and must end up inside the English sentence, not the
    // Chinese one.
    EXPECT_EQ(AppLocalization::text(u"loginFailure"_s, {u"Operation not permitted"_s}),
              u"Could not change opening at login: Operation not permitted"_s);
}

TEST(AppStringTable, withoutTheChineseFolderLabelsAreTheirKeysThroughTheLookup)
{
    TestHome home;
    // A resource bundle without zh-hans.lproj: the bundle itself stands in and
    // its (missing) table gives every key back unchanged, which the text
    // lookup then shows as it is.
    const QString bundle = home.path() + u"/Vorlane/Resources/Tarnwick_Tarnwick.bundle"_s;
    ASSERT_TRUE(QDir().mkpath(bundle));
    EXPECT_EQ(AppLocalization::chineseBundleIn(bundle), bundle);
    const TextTable table = AppLocalization::stringTable(AppLocalization::chineseBundleIn(bundle));
    for (const AppAppearance appearance : allAppAppearances) {
        const QString key = titleKey(appearance);
        EXPECT_EQ(VorLocalization::text(table.lookup(key)), key);
    }
    // The key has no placeholder, so the argument x has nowhere to go and must leave the text as
    // it is.
    EXPECT_EQ(VorLocalization::text(table.lookup(u"loginFailure"_s), {u"x"_s}), u"loginFailure"_s);
}
