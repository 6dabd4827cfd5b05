/*
 * Tests the key scanner on a small fixture, then holds the JSON translation tables against the
 * sources and against rules of wording. A table maps the program's own Chinese text, used as the
 * key, to its translation. The table tests load it through readTable, which returns an empty
 * object after reporting a failure, so several of them also check that they had something to look
 * at. Only the coverage test scans the real sources; the others work from the tables or from fixed
 * keys.
 */
#include "TextKeyScanner.h"

#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

QString tablePath(const QString& code) {
    return sourceDirectory() + u"/Resources/Tarnwick_TarnwickKit.bundle/"_s + code + u".json"_s;
}

// The table as written in the source tree; a failure names the file.
QJsonObject readTable(const QString& code) {
    QFile file(tablePath(code));
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // After a failure this goes on and ends with an empty object.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << tablePath(code).toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << code.toStdString() << ": " << error.errorString().toStdString();
    EXPECT_TRUE(document.isObject()) << code.toStdString() << " is not one JSON object";
    return document.object();
}

// The placeholders of a text, sorted, "%%" left out. The space flag is not
// read, so prose such as "100% accurate" is no placeholder.
QStringList placeholders(QString text) {
    static const QRegularExpression pattern(
        uR"(%(\d+\$)?[-+#0]*\d*(\.\d+)?(hh|h|ll|l|q|L|z|t|j)?[@sdiuoxXcfFeEgGaA])"_s);
    // Must come before matching: in "%%d" the second percent sign would otherwise be read as the
    // start of "%d".
    text.replace(u"%%"_s, QString());
    QStringList found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
        found << match.captured();
    }
    // A translation may put its placeholders in another order. Sorting leaves only which ones
    // occur, and how often, to be compared.
    found.sort();
    return found;
}

}  // namespace

TEST(TextKeyScanner, findsLiteralKeysInEveryCallForm) {
    const QString source = uR"cpp(
auto a = VorLocalization::text(u"甲"_s);
auto b = VorLocalization::text(
    // the counter
    QStringLiteral("乙 %1$@"),
    {count});
auto c = ::VorLocalization::text("丙" "丁", {1'000, 'x'});
auto d = VorLocalization::textKey(u"戊\n\"引号\"");
auto e = VorLocalization::text(QString::fromUtf8(u8"己"), {name});
auto f = VorLocalization::text(R"(庚\n)");
auto g = VorLocalization::text(key);
auto h = VorLocalization::text(u"前缀"_s + name);
// VorLocalization::text(u"注释"_s);
/* VorLocalization::text(u"块注释"_s); */
const char* s = "VorLocalization::text(\"字符串\")";
auto i = VorLocalization::text /* spaced */ (u"辛\u4E00"_s);
auto j = VorLocalization::text(u"坏\q"_s);
auto k = VorLocalization::text(pinned ? u"已固定"_s : (saving ? u"正在保存"_s : status), {x ? 1 : 2});
)cpp"_s;
    const TextKeyScan scan = scanTextKeys(source, u"Fixture.cpp"_s);

    std::vector<std::pair<QString, int>> found;
    for (const TextKeyUse& use : scan.uses) {
        EXPECT_EQ(use.file, u"Fixture.cpp"_s);
        found.emplace_back(use.key, use.line);
    }
    const std::vector<std::pair<QString, int>> expected = {
        {u"甲"_s, 2},       {u"乙 %1$@"_s, 5}, {u"丙丁"_s, 7}, {u"戊\n\"引号\""_s, 8},
        {u"己"_s, 9},       {u"庚\\n"_s, 10},  {u"辛一"_s, 16},     {u"已固定"_s, 18},
        {u"正在保存"_s, 18},
    };
    EXPECT_EQ(found, expected);
    ASSERT_EQ(scan.problems.size(), 2);
    EXPECT_TRUE(scan.problems[0].startsWith(u"Fixture.cpp:12:"_s)) << scan.problems[0].toStdString();
    EXPECT_TRUE(scan.problems[1].startsWith(u"Fixture.cpp:17:"_s)) << scan.problems[1].toStdString();
}

TEST(TextTables, everyLiteralKeyInTheSourcesHasATranslation) {
    const TextKeyScan scan = scanTextKeysInFolder(sourceDirectory() + u"/Sources"_s);
    EXPECT_TRUE(scan.problems.isEmpty()) << scan.problems.join(u'\n').toStdString();

    // The scan must see the calls it is meant to guard.
    const bool seesImageFailures = std::any_of(scan.uses.begin(), scan.uses.end(), [](const TextKeyUse& use) {
        return use.key == u"原文件已移动或不存在，请另存为。"_s;
    });
    // With no uses found, nothing could be missing from a table and the loop below would pass
    // without checking anything.
    EXPECT_TRUE(seesImageFailures) << "the scan found none of the image failure messages";

    // zh-Hans is not held to this check, though later tests read its table.
    for (const QString& code : {u"en"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject table = readTable(code);
        QStringList missing;
        for (const TextKeyUse& use : scan.uses) {
            if (!table.contains(use.key)) {
                // The key is filled in last, so a %1 within it is not mistaken for a marker still
                // to be replaced.
                missing << u"  %1:%2: \"%3\""_s.arg(use.file).arg(use.line).arg(use.key);
            }
        }
        // An entry includes its file and line, so only a key repeated on the same line is dropped;
        // uses in different places are all listed.
        missing.removeDuplicates();
        EXPECT_TRUE(missing.isEmpty()) << code.toStdString() << ".json lacks " << missing.size() << " key(s):\n"
                                       << missing.join(u'\n').toStdString();
    }
}

TEST(TextTables, translationsAreTextsThatKeepTheirPlaceholders) {
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject table = readTable(code);
        for (auto it = table.begin(); it != table.end(); ++it) {
            // toString gives an empty text for a value that is not a string, and that could match
            // a key without placeholders.
            ASSERT_TRUE(it.value().isString()) << code.toStdString() << ": \"" << it.key().toStdString() << "\"";
            EXPECT_EQ(placeholders(it.value().toString()).join(u' ').toStdString(),
                      placeholders(it.key()).join(u' ').toStdString())
                << code.toStdString() << ": \"" << it.key().toStdString() << "\"";
        }
    }
}

TEST(TextTables, everyTableCallsTheCardsByOneWord) {
    // The word each table uses for a card, and the words it once used beside it.
    struct Wording {
        QString code;
        QString word;
        QStringList others;
    };
    const std::vector<Wording> wordings = {
        {u"en"_s, u"card"_s, {u"bubble"_s}},      {u"zh-Hans"_s, u"泡泡"_s, {u"卡片"_s}},
        {u"zh-Hant"_s, u"泡泡"_s, {u"卡片"_s}}, {u"ja"_s, u"カード"_s, {u"バブル"_s}},
        {u"ko"_s, u"카드"_s, {u"버블"_s}},
    };
    for (const Wording& wording : wordings) {
        const QJsonObject table = readTable(wording.code);
        int cardTexts = 0;
        for (auto it = table.begin(); it != table.end(); ++it) {
            const QString text = it.value().toString();
            // The unwanted words are looked for in every text of the table, whether or not its key
            // speaks of a card; the wanted word is required only where the key does.
            for (const QString& other : wording.others) {
                EXPECT_FALSE(text.contains(other, Qt::CaseInsensitive))
                    << wording.code.toStdString() << ": \"" << it.key().toStdString() << "\" says \""
                    << text.toStdString() << "\"";
            }
            // The program's own texts about cards say 泡泡 or 卡片.
            if (it.key().contains(u"泡泡"_s) || it.key().contains(u"卡片"_s)) {
                ++cardTexts;
                // A substring match that ignores case, so "Cards" satisfies "card".
                EXPECT_TRUE(text.contains(wording.word, Qt::CaseInsensitive))
                    << wording.code.toStdString() << ": \"" << it.key().toStdString() << "\" says \""
                    << text.toStdString() << "\" without \"" << wording.word.toStdString() << "\"";
            }
        }
        // Also fails for the empty object that an unreadable table leaves behind, which the loop
        // above would pass.
        EXPECT_GT(cardTexts, 10) << wording.code.toStdString() << ": the check found hardly a text about cards";
    }
}

TEST(TextTables, theHiddenCardsExplanationSaysTheDesktopsOwnPreviewStillShows) {
    // GNOME and KDE let no other program switch their preview off, so no
    // language may promise that it is hidden.
    const QString key =
        u"新截图和录屏不会弹出 Vorlane 泡泡。Vorlane 接管期间，系统浮动缩略图也不会显示。原文件仍由系统保存到截图目录。"_s;
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        // A missing key reads as an empty text, which fails the check below, so presence needs no
        // test of its own.
        const QString text = readTable(code).value(key).toString();
        EXPECT_TRUE(text.contains(u"GNOME"_s) && text.contains(u"KDE"_s))
            << code.toStdString() << ": \"" << text.toStdString() << "\"";
    }
}

TEST(TextTables, aGuardThatIsGivenUpIsNotToldAsAnOrdinaryEnd) {
    const QString ordinary = u"系统缩略图接管已停止；为避免丢失录屏入口，系统缩略图已恢复。"_s;
    const QString givenUp =
        u"Vorlane 的缩略图助手多次意外停止，已不再重启。截图和录屏仍照常接收，但桌面自带的截图预览将与 Vorlane 泡泡同时显示。"_s;
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject table = readTable(code);
        // Must come first: a missing text reads as empty, differs from the ordinary one and would
        // pass the comparison.
        ASSERT_TRUE(table.contains(givenUp)) << code.toStdString();
        EXPECT_NE(table.value(givenUp).toString(), table.value(ordinary).toString()) << code.toStdString();
    }
}

TEST(TextTables, englishSpellsColourOneWayAndTheReadmeNamesTheCardsEditButton) {
    const QJsonObject english = readTable(u"en"_s);
    for (auto it = english.begin(); it != english.end(); ++it) {
        // "colour" does not contain "color", so only the short spelling is caught, along with
        // forms such as "Colors".
        EXPECT_FALSE(it.value().toString().contains(u"color"_s, Qt::CaseInsensitive))
            << "\"" << it.value().toString().toStdString() << "\": the table writes colour";
    }
    QFile readme(sourceDirectory() + u"/README.md"_s);
    // Stops the test here, since the last check would pass on an empty text.
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // The button's name is taken from the English table and looked up in double quotes, so
    // changing that translation means changing the README too.
    const QString text = QString::fromUtf8(readme.readAll());
    // The picture only drags; the pencil button, by the name it carries, opens the editor.
    EXPECT_TRUE(text.contains(u'"' + english.value(u"编辑图片"_s).toString() + u'"')) << "the button's name";
    EXPECT_FALSE(text.contains(u"card opens it in the editor"_s));
}
