/*
 * Checks how the interface language is chosen and how texts are then looked up in that language's
 * table. The choice runs from the VORLANE_LANGUAGE variable through the stored preference to the
 * system's locale variables, and ends at English. currentLanguage follows changes to these
 * sources, whereas language keeps its first answer for the life of the process, and text uses the
 * table of that answer. Tests that touch the fixed language therefore run in their own process and
 * set the environment before the first lookup. The TextTable tests cover placeholders, bad files
 * and the search for the folder holding the tables.
 */
#include "Localization/TextTable.h"
#include "Localization/VorLocalization.h"
#include "Platform/PreferenceStore.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

TEST(VorLocalization, resolvesRequestsAgainstPreferredLanguages) {
    struct Case {
        QString requested;
        QStringList preferred;
        QString expected;
    };
    // A supported code wins outright; anything else, "system" or not, falls through to the
    // preferred list, where the first entry with a supported language decides. For pt-BR, en-US,
    // ja-JP the first is skipped and the second gives "en". Chinese goes to zh-Hant for Hant, TW,
    // HK and MO, otherwise to zh-Hans. With no match the result is "en".
    const std::vector<Case> cases = {
        {u"ko"_s, {u"ja-JP"_s}, u"ko"_s},
        {u"zh-Hant"_s, {}, u"zh-Hant"_s},
        {u"system"_s, {u"zh-HK"_s}, u"zh-Hant"_s},
        {u"system"_s, {u"zh-Hant-TW"_s}, u"zh-Hant"_s},
        {u"system"_s, {u"zh-MO"_s}, u"zh-Hant"_s},
        {u"system"_s, {u"zh-Hans-CN"_s}, u"zh-Hans"_s},
        {u"system"_s, {u"zh"_s}, u"zh-Hans"_s},
        {u"system"_s, {u"pt-BR"_s, u"en-US"_s, u"ja-JP"_s}, u"en"_s},
        {u"system"_s, {u"fr-FR"_s, u"ja-JP"_s}, u"ja"_s},
        {u"system"_s, {u"ko-KR"_s}, u"ko"_s},
        {u"system"_s, {u"de-DE"_s}, u"en"_s},
        {u"system"_s, {}, u"en"_s},
        {u"de"_s, {u"ja-JP"_s}, u"ja"_s},
        {u""_s, {u"ko"_s}, u"ko"_s},
        // Codes and prefixes are case-sensitive.
        {u"zh-hant"_s, {u"ja-JP"_s}, u"ja"_s},
        {u"EN"_s, {u"ZH-TW"_s}, u"en"_s},
        {u"system"_s, {u"zh-tw"_s}, u"zh-Hans"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VorLocalization::resolve(c.requested, c.preferred), c.expected)
            << c.requested.toStdString() << " / " << c.preferred.join(u',').toStdString();
    }
}

TEST(VorLocalization, turnsPosixLocaleNamesIntoLanguageIdentifiers) {
    // The encoding after "." and the modifier after "@" are cut off and underscores become
    // hyphens, so en_US.UTF-8@euro gives en-US. C and POSIX name no language and give an empty
    // text.
    const std::vector<std::pair<QString, QString>> cases = {
        {u"zh_TW.UTF-8"_s, u"zh-TW"_s}, {u"pt_BR"_s, u"pt-BR"_s},         {u"en_US.UTF-8@euro"_s, u"en-US"_s},
        {u"ja"_s, u"ja"_s},             {u"C"_s, u""_s},                  {u"C.UTF-8"_s, u""_s},
        {u"POSIX"_s, u""_s},            {u""_s, u""_s},                   {u"zh_Hant_HK"_s, u"zh-Hant-HK"_s},
    };
    for (const auto& [posix, identifier] : cases) {
        EXPECT_EQ(VorLocalization::languageIdentifier(posix), identifier) << posix.toStdString();
    }
}

TEST(VorLocalization, readsPreferredLanguagesFromLanguageThenLocaleVariables) {
    TestHome home;
    home.clearLanguageEnvironment();
    EXPECT_EQ(VorLocalization::systemPreferredLanguages(), QStringList());

    // LANGUAGE is a colon-separated list whose empty entry, between the two colons, is dropped. Of
    // the other three variables the empty one and the C locale add nothing, so ja-JP from LANG
    // comes last.
    home.setEnvironment("LANGUAGE", u"fr_FR:zh_TW::en"_s);
    home.setEnvironment("LC_ALL", u""_s);
    home.setEnvironment("LC_MESSAGES", u"C.UTF-8"_s);
    home.setEnvironment("LANG", u"ja_JP.UTF-8"_s);
    EXPECT_EQ(VorLocalization::systemPreferredLanguages(),
              QStringList({u"fr-FR"_s, u"zh-TW"_s, u"en"_s, u"ja-JP"_s}));

    home.setEnvironment("LANGUAGE", std::nullopt);
    home.setEnvironment("LC_ALL", u"ko_KR.UTF-8"_s);
    // LC_ALL does not hide LANG: both are listed, LC_ALL first, and LC_MESSAGES still holds the C
    // locale and adds nothing.
    EXPECT_EQ(VorLocalization::systemPreferredLanguages(), QStringList({u"ko-KR"_s, u"ja-JP"_s}));
}

TEST(VorLocalization, environmentVariableOverridesAndUnknownValuesFollowTheSystem) {
    TestHome home;
    home.clearLanguageEnvironment();
    home.setEnvironment("LANG", u"zh_TW.UTF-8"_s);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"zh-Hant"_s);

    home.setEnvironment("VORLANE_LANGUAGE", u"ko"_s);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"ko"_s);

    home.setEnvironment("VORLANE_LANGUAGE", u"de"_s);
    // "de" is not supported, so the override is passed over and LANG decides again through zh-TW.
    EXPECT_EQ(VorLocalization::currentLanguage(), u"zh-Hant"_s);

    // Set but empty still counts as set: it resolves like "system".
    home.setEnvironment("VORLANE_LANGUAGE", u""_s);
    // LANG must lose its language too, or zh-Hant would still be the answer; with nothing
    // preferred the default "en" is left.
    home.setEnvironment("LANG", u"C.UTF-8"_s);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"en"_s);
}

TEST(VorLocalization, storedChoiceAppliesUnlessTheEnvironmentOverrides) {
    TestHome home;
    home.clearLanguageEnvironment();
    home.setEnvironment("LANG", u"ja_JP.UTF-8"_s);
    PreferenceStore defaults = PreferenceStore::standardDefaults();
    const QString key = QString::fromLatin1(VorLocalization::preferenceKey);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"ja"_s);

    // The write is asserted because the following expectation would otherwise test a value that
    // was never stored.
    ASSERT_TRUE(defaults.setValue(key, u"zh-Hant"_s));
    EXPECT_EQ(VorLocalization::currentLanguage(), u"zh-Hant"_s);

    // An isolated run still reads the choice from the standard defaults.
    home.setEnvironment("TARNWICK_DATA_DIR", home.path() + u"/isolated"_s);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"zh-Hant"_s);

    ASSERT_TRUE(defaults.setValue(key, u"system"_s));
    EXPECT_EQ(VorLocalization::currentLanguage(), u"ja"_s);

    // A value that is not a text counts as "system".
    ASSERT_TRUE(defaults.setValue(key, 3));
    EXPECT_EQ(VorLocalization::currentLanguage(), u"ja"_s);

    // Three sources now name three languages: ko stored, en in the override and ja in LANG. The
    // result therefore tells which one won.
    ASSERT_TRUE(defaults.setValue(key, u"ko"_s));
    home.setEnvironment("VORLANE_LANGUAGE", u"en"_s);
    EXPECT_EQ(VorLocalization::currentLanguage(), u"en"_s);
}

TEST(VorLocalization, languageIsFixedOnFirstUse) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.clearLanguageEnvironment();
    home.setEnvironment("VORLANE_LANGUAGE", u"ja"_s);
    // This first call fixes the language, so the change of the variable below must have no effect
    // on the second.
    const QString first = VorLocalization::language();
    home.setEnvironment("VORLANE_LANGUAGE", u"ko"_s);
    EXPECT_EQ(VorLocalization::language(), first);
    EXPECT_TRUE(VorLocalization::supportedLanguages().contains(first));
}

TEST(TextTable, looksUpKeysAndShowsMissingOnesAsThemselves) {
    const TextTable table({{u"已固定"_s, u"Pinned"_s}, {u"%1$@ 后收起"_s, u"Hides in %1$@"_s}});
    EXPECT_EQ(table.text(u"已固定"_s), u"Pinned"_s);
    // The lookup uses the key with its placeholder still in it; the argument goes into the text
    // found. "04:59" thus lands in "Hides in %1$@".
    EXPECT_EQ(table.text(u"%1$@ 后收起"_s, {u"04:59"_s}), u"Hides in 04:59"_s);

    const TextTable empty;
    // A missing key stands in for its own text. Without arguments no formatting takes place, so
    // "%1$@" and "%%" stay as they are. With arguments the placeholders are filled and "%%"
    // becomes "%", even if, as in the last line, no placeholder uses the argument.
    EXPECT_EQ(empty.text(u"完成 100% %1$@"_s), u"完成 100% %1$@"_s);
    EXPECT_EQ(empty.text(u"%1$@-批量.%2$@"_s, {"photo", "png"}), u"photo-批量.png"_s);
    EXPECT_EQ(empty.text(u"100%%"_s), u"100%%"_s);
    EXPECT_EQ(empty.text(u"100%%"_s, {1}), u"100%"_s);
}

TEST(TextTable, unreadableOrMalformedFilesGiveAnEmptyTable) {
    TestHome home;
    // One value that is not a text spoils the whole table, including the valid entry beside it.
    // The malformed case lacks its closing brace.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"array", R"(["已固定", "Pinned"])"},
        {"non-text value", R"({"已固定": "Pinned", "倒计时已关闭": 3})"},
        {"malformed", R"({"已固定": "Pinned")"},
        {"empty file", ""},
    };
    for (const auto& [name, contents] : cases) {
        const QString path = home.path() + u"/table.json"_s;
        writeFile(path, contents);
        EXPECT_TRUE(TextTable::read(path).isEmpty()) << name;
    }
    EXPECT_TRUE(TextTable::read(home.path() + u"/absent.json"_s).isEmpty());

    // A good file written the same way does load, so the empty results above come from the
    // contents.
    writeFile(home.path() + u"/good.json"_s, R"({"已固定": "固定済み"})");
    EXPECT_EQ(TextTable::read(home.path() + u"/good.json"_s).text(u"已固定"_s), u"固定済み"_s);
}

TEST(TextTable, firstBundleFoundDecidesEvenWithoutTheLanguage) {
    TestHome home;
    const QString bundle = home.path() + u"/Vorlane/Resources/Tarnwick_TarnwickKit.bundle"_s;
    writeFile(bundle + u"/ja.json"_s, R"({"已固定": "固定済み"})");
    // Valid JSON but not an object, so this table reads as empty.
    writeFile(bundle + u"/en.json"_s, R"(["not", "an", "object"])");
    home.setEnvironment("VORLANE_BUNDLE_DIR", home.path() + u"/Vorlane"_s);

    // value(0) gives an empty string for an empty list, so a missing candidate fails the check
    // instead of reading past the end.
    ASSERT_EQ(TextTable::bundleCandidates().value(0), bundle);
    EXPECT_EQ(TextTable::load(u"ja"_s).text(u"已固定"_s), u"固定済み"_s);
    // The built tables further down the list are not consulted.
    EXPECT_TRUE(TextTable::load(u"ko"_s).isEmpty());
    // An unusable file in the chosen bundle is treated like a missing one: there is no second try
    // elsewhere.
    EXPECT_TRUE(TextTable::load(u"en"_s).isEmpty());
}

TEST(TextTable, fallsBackToTheBuildsOwnTablesWithoutAnApplicationFolder) {
    TestHome home;
    // Here the named folder does not exist, so unlike in the test above the search moves on to a
    // later candidate.
    home.setEnvironment("VORLANE_BUNDLE_DIR", home.path() + u"/nowhere"_s);
    const TextTable table = TextTable::load(u"en"_s);
    EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(table.text(u"原文件已移动或不存在，请另存为。"_s),
              u"The original file was moved or no longer exists. Please use Save As."_s);
}

TEST(VorLocalization, textUsesTheTableOfTheProcessLanguage) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.clearLanguageEnvironment();
    home.setEnvironment("VORLANE_LANGUAGE", u"ja"_s);
    // Stops early if the language is already another one; the comparisons of texts below would
    // then fail for a misleading reason.
    ASSERT_EQ(VorLocalization::language(), u"ja"_s) << "the language was fixed before this test";
    EXPECT_EQ(VorLocalization::text(u"原文件已移动或不存在，请另存为。"_s),
              u"元のファイルは移動されたか、存在しません。別名で保存してください。"_s);
    // A key missing from the Japanese table still has its placeholder filled.
    EXPECT_EQ(VorLocalization::text(u"没有这个词条 %1$@"_s, {7}), u"没有这个词条 7"_s);
}

TEST(VorLocalization, firstLookupsFromManyThreadsAgree) {
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.clearLanguageEnvironment();
    home.setEnvironment("VORLANE_LANGUAGE", u"ko"_s);
    const QString key = u"图片编码失败，原图与编辑内容已保留。"_s;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // reallocates under them; no lock is needed.
    std::vector<QString> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&results, &key, i] { results[i] = VorLocalization::text(key, {int(i)}); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Asked only after the joins, so that the threads, not this call, make the first lookup.
    ASSERT_EQ(VorLocalization::language(), u"ko"_s) << "the language was fixed before this test";
    for (const QString& result : results) {
        // The text has no placeholder, so the differing arguments leave the eight results equal.
        EXPECT_EQ(result, u"이미지 인코딩에 실패했습니다. 원본과 편집 내용은 그대로 보존되었습니다."_s);
    }
}
