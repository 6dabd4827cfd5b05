#include "TextRecognition/GlyphForms.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A line of text drawn as a screenshot shows it, and the box of each of its
// characters, as the engine would give them.
struct DrawnLine {
    QImage page;
    std::vector<QRect> boxes;

    DrawnLine(const QString& text, const QString& family, QColor ink = Qt::black, QColor ground = Qt::white)
        : page(60 + 44 * int(text.toUcs4().size()), 100, QImage::Format_RGB888) {
        page.fill(ground);
        QFont font(family);
        font.setPixelSize(40);
        const QFontMetrics metrics(font);
        QPainter painter(&page);
        painter.setFont(font);
        painter.setPen(ink);
        int x = 30;
        for (const char32_t c : text.toUcs4()) {
            const QString character = QString::fromUcs4(&c, 1);
            painter.drawText(x, 65, character);
            const int advance = metrics.horizontalAdvance(character);
            boxes.emplace_back(x, 28, advance, 44);
            x += advance;
        }
    }

    // `text` read into this line's boxes, each moved right by `shift` pixels;
    // a character beyond the boxes takes the last one.
    std::vector<RecognizedWord> read(const QString& text, int shift = 0) const {
        std::vector<RecognizedWord> characters;
        for (const char32_t c : text.toUcs4()) {
            const QRect box = boxes[std::min(characters.size(), boxes.size() - 1)];
            characters.push_back({QString::fromUcs4(&c, 1), box.translated(shift, 0), 80});
        }
        return characters;
    }
};

}  // namespace

// Where the two readings differ, the form the page shows wins each
// character, whichever reading is the main set's, however the line is
// coloured, and with boxes a third of a character off.
TEST(GlyphForms, eachCharacterReadApartCountsForTheFormThePageShows) {
    const struct {
        const char* name;
        QString drawn;
        QString family;
        QString own;
        QString other;
        int ownVotes;
        int otherVotes;
        QColor ink;
        QColor ground;
        int shift;
    } cases[] = {
        {"Simplified page, Traditional set", u"截图测试文字识别"_s, u"Noto Sans CJK SC"_s, u"截回測試文字識別"_s,
         u"截图测试文字识别"_s, 0, 5, Qt::black, Qt::white, 0},
        {"Simplified page, Simplified set", u"截图测试文字识别"_s, u"Noto Sans CJK SC"_s, u"截图测试文字识别"_s,
         u"截回測試文字識別"_s, 5, 0, Qt::black, Qt::white, 0},
        {"Traditional page, Simplified set", u"若圖片太大請先縮小後再匯出"_s, u"Noto Sans CJK TC"_s,
         u"若图片太大请先缩小后再汇出"_s, u"若圖片太大請先縮小後再匯出"_s, 0, 5, Qt::black, Qt::white, 0},
        {"light on dark", u"截图测试文字识别"_s, u"Noto Sans CJK SC"_s, u"截回測試文字識別"_s,
         u"截图测试文字识别"_s, 0, 5, QColor(0xe8, 0xe8, 0xe8), QColor(0x1e, 0x1e, 0x24), 0},
        {"boxes off by a third", u"截图测试文字识别"_s, u"Noto Sans CJK SC"_s, u"截回測試文字識別"_s,
         u"截图测试文字识别"_s, 0, 5, Qt::black, Qt::white, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnLine line(c.drawn, c.family, c.ink, c.ground);
        const GlyphForms::Votes votes = GlyphForms::compare(line.page, line.read(c.own), line.read(c.other, c.shift));
        EXPECT_EQ(votes.own, c.ownVotes);
        EXPECT_EQ(votes.other, c.otherVotes);
    }
}

// A reading with a character more or fewer than the other still pairs each
// character with its own: 规 beside 規, not beside the quote the other set read.
TEST(GlyphForms, readingsOfDifferentLengthsPairCharactersByTheirText) {
    const DrawnLine line(u"设置中的常规页面"_s, u"Noto Sans CJK SC"_s);
    std::vector<RecognizedWord> other = line.read(u"設置中的常規頁面"_s);
    other.insert(other.begin() + 4, {u"\""_s, line.boxes[4].adjusted(0, 0, -30, 0), 40});
    const GlyphForms::Votes votes = GlyphForms::compare(line.page, line.read(u"设置中的常规页面"_s), other);
    EXPECT_EQ(votes.own, 3);
    EXPECT_EQ(votes.other, 0);
}

// A line of Hangul the sets read as Chinese characters looks like neither
// reading, so it counts for neither set and no line is taken for it.
TEST(GlyphForms, aLineOfAnotherScriptCountsForNeither) {
    const DrawnLine line(u"스크린샷이저장"_s, u"Noto Sans CJK KR"_s);
    const GlyphForms::Votes votes =
        GlyphForms::compare(line.page, line.read(u"丸自生對處娠怀"_s), line.read(u"人好下处对合引"_s));
    EXPECT_EQ(votes.own + votes.other, 0);
}
