#include "TextRecognition/FilledControls.h"
#include "TextRecognition/RecognizedLine.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

RecognizedWord word(const QString& text, int left, int width = 40, int top = 0, float confidence = 95) {
    return {text, QRect(left, top, width, 20), confidence};
}

// Lines of 20-pixel boxes whose tops step by `pitch`.
std::vector<RecognizedLine> rows(const std::vector<int>& tops, int height = 20, int left = 100) {
    std::vector<RecognizedLine> lines;
    for (const int top : tops) {
        lines.push_back({{{u"row"_s, QRect(left, top, 60, height), 95}}});
    }
    return lines;
}

}  // namespace

TEST(RecognizedLine, writesPunctuationBesideChineseInItsFullWidthForm) {
    const struct {
        QString read;
        QString text;
    } cases[] = {
        {u"说明: 截图会在后台自动处理,"_s, u"说明：截图会在后台自动处理，"_s},
        {u"若圖片太大,請先縮小後再匯出."_s, u"若圖片太大，請先縮小後再匯出。"_s},
        {u"PNG (无损)"_s, u"PNG（无损）"_s},
        {u"你好? 好!"_s, u"你好？好！"_s},
        // Latin text and numbers beside Chinese keep their own punctuation.
        {u"截图 2024-05-01.png"_s, u"截图 2024-05-01.png"_s},
        {u"时间 10:30, Room (2)"_s, u"时间 10:30, Room (2)"_s},
        {u"截图.png"_s, u"截图.png"_s},
        {u"Hello, world: (1)."_s, u"Hello, world: (1)."_s},
    };
    for (const auto& c : cases) {
        RecognizedLine line;
        qsizetype left = 0;
        for (const QString& part : c.read.split(u' ')) {
            line.words.push_back(word(part, int(left)));
            left += 100;
        }
        EXPECT_EQ(lineText(line), c.text) << c.read.toStdString();
    }
}

// The engine reads each syllable of a Korean word as a word of its own with
// no blank before it, and sets one where the ink leaves a word's gap; kana
// and the long-vowel mark ー, which belongs to no one script, take none.
TEST(RecognizedLine, keepsHangulAndKanaWordsWhole) {
    const struct {
        const char* name;
        std::vector<std::pair<QString, bool>> words;  // text, and whether the engine set a blank before it
        QString text;
    } cases[] = {
        {"syllables of a word join, words stay apart",
         {{u"스"_s, true}, {u"크"_s, false}, {u"린"_s, false}, {u"샷"_s, false}, {u"문자"_s, true}, {u"인식"_s, true}},
         u"스크린샷 문자 인식"_s},
        {"a blank the engine set between syllables stays",
         {{u"바꿀"_s, true}, {u"수"_s, true}, {u"있습니다"_s, true}},
         u"바꿀 수 있습니다"_s},
        {"Latin text beside Hangul keeps its space even without a blank",
         {{u"Wi-Fi"_s, true}, {u"설"_s, false}, {u"정"_s, false}, {u"v2"_s, false}},
         u"Wi-Fi 설정 v2"_s},
        {"katakana after the long-vowel mark takes no space",
         {{u"スクリー"_s, true}, {u"ンショット"_s, true}, {u"メニュー"_s, true}, {u"バー"_s, true}},
         u"スクリーンショットメニューバー"_s},
        {"nor after the middle dot or half-width katakana",
         {{u"ユーザー・"_s, true}, {u"ｶﾀｶﾅｰ"_s, true}, {u"設定"_s, true}},
         u"ユーザー・ｶﾀｶﾅｰ設定"_s},
    };
    for (const auto& c : cases) {
        RecognizedLine line;
        int left = 0;
        for (const auto& [text, spaced] : c.words) {
            RecognizedWord read = word(text, left);
            read.spaced = spaced;
            line.words.push_back(read);
            left += 50;
        }
        EXPECT_EQ(lineText(line), c.text) << c.name;
    }
}

// A block of Korean lines is no table of fixed-width Latin text: its words
// keep one space each, not columns of spaces.
TEST(RecognizedLine, laysNoKoreanBlockOutInColumns) {
    std::vector<RecognizedLine> lines;
    for (int row = 0; row < 3; ++row) {
        lines.push_back({{word(u"화면"_s, 0, 40, row * 30), word(u"녹화"_s, 70, 40, row * 30),
                          word(u"시작"_s, 150, 40, row * 30)}});
    }
    EXPECT_FALSE(characterWidthOf(lines));
}

TEST(RecognizedLine, dropsMarksTakenForTextButKeepsShortWords) {
    const struct {
        QString text;
        float confidence;
        bool kept;
    } cases[] = {
        // Window controls, icons and borders.
        {u"eee"_s, 35, false},
        {u"OC"_s, 29, false},
        {u"©"_s, 93, false},
        {u"©)"_s, 82, false},
        {u"@@@"_s, 56, false},
        {u"|"_s, 50, false},
        {u""_s, 99, false},
        // Row numbers, cells, initials and code punctuation, even when doubted.
        {u"1"_s, 30, true},
        {u"9"_s, 97, true},
        {u"L."_s, 35, true},
        {u"x"_s, 20, true},
        {u";"_s, 85, true},
        {u"{}"_s, 88, true},
        {u"i="_s, 43, true},
        // Longer words and Chinese words, which the engine rates lower, stay.
        {u"Ivanova"_s, 20, true},
        {u"分钟"_s, 36, true},
        {u"般"_s, 17, true},
        {u"ms"_s, 96, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isPlausibleWord({c.text, QRect(0, 0, 10, 10), c.confidence}), c.kept)
            << c.text.toStdString() << " at " << c.confidence;
    }
}

TEST(RecognizedLine, blockLinesKeepTheirIndentationAndColumns) {
    // Code of 10-pixel characters whose block starts at x = 20: a line number, then code indented by 4.
    const std::vector<RecognizedLine> code {
        {{word(u"1"_s, 20, 8), word(u"def"_s, 60, 28), word(u"parse():"_s, 100, 78)}},
        {{word(u"2"_s, 20, 8), word(u"return"_s, 100, 58), word(u"{}"_s, 170, 18)}},
        {{word(u"3"_s, 20, 8), word(u"x"_s, 140, 8), word(u"="_s, 160, 8), word(u"1"_s, 180, 8)}},
    };
    const std::optional<double> advance = characterWidthOf(code);
    ASSERT_TRUE(advance);
    EXPECT_NEAR(*advance, 10, 0.5);
    EXPECT_EQ(fixedPitchText(code[0], 20, *advance), u"1   def parse():"_s);
    EXPECT_EQ(fixedPitchText(code[1], 20, *advance), u"2       return {}"_s);
    EXPECT_EQ(fixedPitchText(code[2], 20, *advance), u"3           x = 1"_s);
    // Indented from the block's edge, and never two words run together.
    EXPECT_EQ(fixedPitchText({{word(u"}"_s, 60, 8)}}, 20, 10), u"    }"_s);
    EXPECT_EQ(fixedPitchText({{word(u"ab"_s, 20, 18), word(u"cd"_s, 35, 18)}}, 20, 10), u"ab cd"_s);

    RecognizedLine laidOut = code[1];
    laidOut.blockLeft = 20;
    laidOut.characterWidth = 10;
    EXPECT_EQ(lineText(laidOut), u"2       return {}"_s);

    // Chinese has no spaces to lay out; too few words say nothing.
    EXPECT_FALSE(characterWidthOf({{{word(u"说明"_s, 0), word(u"截图"_s, 50), word(u"处理"_s, 100), word(u"完成"_s, 150)}}}));
    EXPECT_FALSE(characterWidthOf({{{word(u"one"_s, 0), word(u"two"_s, 50)}}}));
}

TEST(RecognizedLine, findsBandsOfRowsAtARegularPitch) {
    const QRect page(0, 0, 800, 1000);
    const struct {
        const char* name;
        std::vector<RecognizedLine> lines;
        std::vector<std::pair<int, int>> bands;  // first row top, last row top
    } cases[] = {
        {"a log of rows 30 apart", rows({100, 130, 160, 190, 220}), {{100, 220}}},
        {"a blank line in code is two steps", rows({100, 160, 190, 220}), {{100, 220}}},
        {"two rows are not a grid", rows({100, 130}), {}},
        {"rows far apart are separate labels", rows({100, 200, 300, 400}), {}},
        {"irregular rows of a form", rows({100, 118, 160, 230, 245}), {}},
        {"a heading then a grid", rows({20, 100, 130, 160, 190}), {{100, 190}}},
    };
    for (const auto& c : cases) {
        const std::vector<QRect> bands = uniformBands(c.lines, page);
        ASSERT_EQ(bands.size(), c.bands.size()) << c.name;
        for (size_t i = 0; i < bands.size(); ++i) {
            EXPECT_EQ(bands[i].left(), page.left()) << c.name;
            EXPECT_EQ(bands[i].right(), page.right()) << c.name;
            EXPECT_LE(bands[i].top(), c.bands[i].first) << c.name;
            EXPECT_GT(bands[i].top(), c.bands[i].first - 20) << c.name;
            EXPECT_GE(bands[i].bottom(), c.bands[i].second + 19) << c.name;
            EXPECT_LT(bands[i].bottom(), c.bands[i].second + 40) << c.name;
        }
    }
    // Rows of text several pitches apart in two bands.
    std::vector<RecognizedLine> two = rows({100, 130, 160});
    for (RecognizedLine& line : rows({500, 530, 560, 590})) {
        two.push_back(line);
    }
    EXPECT_EQ(uniformBands(two, page).size(), 2u);
}

TEST(FilledControls, findsAWhiteLabelOnAFilledButtonAndDarkensIt) {
    QImage page(600, 200, QImage::Format_RGB888);
    page.fill(QColor(0xf6, 0xf6, 0xf7));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0a, 0x66, 0xd8));
    painter.drawRoundedRect(QRectF(300, 120, 240, 50), 10, 10);
    painter.setBrush(QColor(0xe4, 0xe4, 0xe7));
    painter.drawRoundedRect(QRectF(40, 120, 200, 50), 10, 10);  // an empty one
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(330, 154), u"Save changes"_s);
    painter.setPen(QColor(0x22, 0x22, 0x22));
    painter.drawText(QPointF(40, 60), u"Plain text on the window"_s);
    painter.end();

    const std::vector<QRect> controls = FilledControls::find(page);
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_TRUE(controls[0].contains(QPoint(420, 145)));
    EXPECT_LE(controls[0].width(), 241);

    const FilledControls::Label label = FilledControls::label(page, controls[0]);
    ASSERT_FALSE(label.image.isNull());
    // Paper white where the fill was, ink black where the white label was.
    int darkest = 255;
    for (int y = 0; y < label.image.height(); ++y) {
        for (int x = 0; x < label.image.width(); ++x) {
            darkest = std::min(darkest, qGray(label.image.pixel(x, y)));
        }
    }
    EXPECT_LT(darkest, 40);
    EXPECT_EQ(qGray(label.image.pixel(0, 0)), 255);
    const QPoint fill = QPoint(310, 128) - label.origin;  // inside the fill, clear of the label
    ASSERT_TRUE(label.image.rect().contains(fill));
    EXPECT_GT(qGray(label.image.pixel(fill)), 230);
}
