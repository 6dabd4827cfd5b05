/*
 * Checks the about view from its pieces up: first the version line built from a lookup, then line
 * breaking as plain string functions, and last the real window with its labels and pixels. The
 * early tests open no window, so a failure in the last one alone points at the view or its layout.
 * The last test builds its expected texts with the same functions, at font size 13 and width 320,
 * so a change of either in the view has to be made here too.
 */
#include "AppTestSupport.h"

#include "Appearance/AppInformation.h"
#include "Appearance/AppLocalization.h"
#include "Home/AboutVersion.h"
#include "Home/AboutView.h"
#include "Widgets/KatakanaWords.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Windows/QtWindows.h"

#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include <QTextLayout>

#include <gtest/gtest.h>

#include <map>

using namespace Qt::StringLiterals;

namespace {

// Turns a map into the lookup that AboutVersion::line asks. The map is captured by value, so the
// lookup outlives the one it was built from. An absent key gives nullopt, while a present value is
// passed on whatever its type, which lets the number case reach the code under test.
AboutVersion::Lookup lookupIn(const std::map<QString, QVariant>& values) {
    return [values](const QString& key) -> std::optional<QVariant> {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<QVariant>(found->second);
    };
}

}  // namespace

TEST(AboutVersion, fillsTheVersionFormatAndFallsBackForWhatIsMissingOrNotText) {
    const QString short_ = u"CFBundleShortVersionString"_s;
    const QString build = u"CFBundleVersion"_s;
    const struct {
        const char* name;
        std::map<QString, QVariant> values;
        QString shownShort;
        QString shownBuild;
    } cases[] = {
        {"both texts", {{short_, u"2.3.4"_s}, {build, u"567"_s}}, u"2.3.4"_s, u"567"_s},
        {"nothing at all", {}, u"0.1.0"_s, u"1"_s},
        {"numbers are not texts", {{short_, 2.5}, {build, 567}}, u"0.1.0"_s, u"1"_s},
        {"only the build", {{build, u"88"_s}}, u"0.1.0"_s, u"88"_s},
    };
    // Without this check a missing key could pass unseen, since the expected line comes from the
    // same string table as the tested one.
    const QString format = AppLocalization::chineseText(u"version"_s);
    ASSERT_NE(format, u"version"_s) << "the string table lacks the key";
    for (const auto& c : cases) {
        const QString line = AboutVersion::line(lookupIn(c.values));
        EXPECT_EQ(line, AppLocalization::text(u"version"_s, {c.shownShort, c.shownBuild})) << c.name;
        // The last match is needed for the fallbacks: in "0.1.0（1）" the build "1" also occurs
        // inside the version, and only its last occurrence is the build.
        EXPECT_LT(line.indexOf(c.shownShort), line.lastIndexOf(c.shownBuild)) << c.name << ": in order";
        EXPECT_FALSE(line.contains(u'%')) << c.name;
    }

    // A build that is the version itself is not repeated: "1.0.0", not "1.0.0（1.0.0）".
    for (const std::map<QString, QVariant>& same : {std::map<QString, QVariant> {{short_, u"1.0.0"_s}, {build, u"1.0.0"_s}},
                                                     std::map<QString, QVariant> {{build, u"0.1.0"_s}}}) {
        // The second map has no short version, so it is the fallback 0.1.0 that equals the build:
        // the two have to be compared after the fallback is filled in.
        const QString line = AboutVersion::line(lookupIn(same));
        const QString version = same.contains(short_) ? u"1.0.0"_s : u"0.1.0"_s;
        EXPECT_EQ(line, VorLocalization::text(u"版本 %1$@"_s, {version}));
        EXPECT_EQ(line.count(version), 1);
    }
}

TEST(AboutView, theTaglineBreaksOnlyBetweenItsPartsInEveryLanguage) {
    const QFontMetricsF metrics(VorTheme::LabelFont {13, QFont::Normal}.font());
    const QString separator = u" · "_s;
    // The Chinese key and its translations.
    const QString key = u"截图暂存 · 图片标注裁切 · 压缩 · 提取文字"_s;
    const QStringList taglines {key,
                                u"Screenshot shelf · Annotate & crop · Compress · Extract text"_s,
                                u"スクリーンショット一時保管 · 注釈と切り抜き · 圧縮 · テキスト抽出"_s,
                                u"스크린샷 보관 · 주석과 자르기 · 압축 · 텍스트 추출"_s,
                                u"A much longer first part of a tagline · b · c"_s};
    for (const qreal width : {320.0, 200.0, 60.0}) {
        for (const QString& tagline : taglines) {
            SCOPED_TRACE(tagline.toStdString() + " at " + std::to_string(width));
            const QString wrapped = AboutView::wrappedTagline(tagline, metrics, width);
            // Joining restores the tagline only if each newline replaced exactly one separator. "a
            // · b" over "c" gives back "a · b · c"; a newline inside a part would add a separator
            // that was never there.
            const QStringList lines = wrapped.split(u'\n');
            // Every part kept, in order, each whole on one line.
            EXPECT_EQ(lines.join(separator), tagline);
            for (const QString& line : lines) {
                EXPECT_FALSE(line.endsWith(u'·')) << line.toStdString();
                EXPECT_FALSE(line.startsWith(u'·')) << line.toStdString();
                // A line is only wider than allowed when it is one part that cannot be cut.
                if (metrics.horizontalAdvance(line) > width) {
                    EXPECT_FALSE(line.contains(separator)) << line.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(AboutView::wrappedTagline(key, metrics, 1000), key) << "one line when it fits";
}

// Wraps the note with Qt's own line breaker at many widths and looks at both sides of each break.
TEST(AboutView, japaneseLinesBreakAroundAKatakanaWordNeverInsideIt) {
    const QString note = u"メディアの受け取り、画像処理、文字認識はすべてこのコンピュータ上で行われます。"_s;
    const QString kept = KatakanaWords::keptWhole(note);
    QString visible = kept;
    // U+2060 is the word joiner: it has no width and forbids a line break where it stands.
    visible.remove(QChar(0x2060));
    EXPECT_EQ(visible, note) << "only invisible joiners are added";
    EXPECT_EQ(KatakanaWords::keptWhole(u"Screenshot shelf · 圧縮"_s), u"Screenshot shelf · 圧縮"_s);

    const QFont font = VorTheme::LabelFont {12, QFont::Normal}.font();
    int breaksSeen = 0;
    for (int width = 60; width <= 320; width += 4) {
        SCOPED_TRACE(width);
        QTextLayout layout(kept, font);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // setLineWidth fills the line, so it has to come before the start and length are read.
            line.setLineWidth(width);
            // The joiners are dropped so that the characters compared below are visible letters.
            // One left at an edge would hide a cut word.
            lines.append(kept.mid(line.textStart(), line.textLength()).remove(QChar(0x2060)));
        }
        layout.endLayout();
        breaksSeen += int(lines.size()) - 1;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QString& end = lines[i];
            const QString& next = lines[i + 1];
            // back() and front() need a character, and a line that held nothing but joiners is
            // empty by now.
            if (end.isEmpty() || next.isEmpty()) {
                continue;
            }
            // Katakana on one side only is fine: メディア may end a line before の. メデ followed by ィア
            // is a cut.
            EXPECT_FALSE(KatakanaWords::isKatakanaLetter(end.back()) && KatakanaWords::isKatakanaLetter(next.front()))
                << "a katakana word is cut: " << end.toStdString() << " / " << next.toStdString();
        }
    }
    EXPECT_GT(breaksSeen, 0) << "the widths never made the note wrap";
}

TEST(AboutView, showsTheVersionOfTheInformationFileAndWrapsItsTaglines) {
    TestHome home;
    const std::optional<QVariant> shortVersion = AppInformation::value(u"CFBundleShortVersionString"_s);
    ASSERT_TRUE(shortVersion) << AppInformation::path().toStdString();

    QtWindows::Parts parts;
    parts.makeAbout = [](QWidget* parent) { return new AboutView(parent); };
    QtWindows windows(std::move(parts));
    windows.visibleFrames = [] { return QList<QRect> {QRect(0, 0, 1920, 1080)}; };
    windows.showAbout();
    QWidget* window = windows.aboutWindow();
    ASSERT_NE(window, nullptr);
    auto* view = window->findChild<AboutView*>();
    ASSERT_NE(view, nullptr);
    // 380 × 280, taller only when a language's texts need it.
    EXPECT_EQ(window->width(), 380);
    EXPECT_GE(window->height(), 280);
    EXPECT_EQ(window->windowTitle(), AppLocalization::text(u"about"_s));
    // Runs the pending layout now, so that the label geometries can be read without waiting for
    // the event loop.
    window->layout()->activate();

    EXPECT_EQ(view->versionLabel()->text(), AboutVersion::line());
    EXPECT_TRUE(view->versionLabel()->text().contains(shortVersion->toString()));
    // The taglines wrap at 320 and everything fits inside the padding of the fixed window.
    const QList<ThemedLabel*> labels = view->findChildren<ThemedLabel*>();
    QStringList texts;
    for (const ThemedLabel* label : labels) {
        texts << label->text();
        EXPECT_LE(label->width(), 320) << label->text().toStdString();
        EXPECT_GE(label->geometry().top(), 24) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), window->height() - 24) << label->text().toStdString();
        // The label holds the tagline with newlines at its breaks, so they are turned back into
        // separators on a copy before comparing.
        if (QString(label->text()).replace(u'\n', u" · "_s) == AboutView::tagline()
            || label->text() == KatakanaWords::keptWhole(AboutView::privacyNote())) {
            EXPECT_EQ(label->width(), 320) << "a wrapping line takes the whole width it may";
            EXPECT_GE(label->height(), label->heightForWidth(320)) << "cut off: " << label->text().toStdString();
        }
    }
    EXPECT_TRUE(texts.contains(AboutView::wrappedTagline(AboutView::tagline(),
                                                         QFontMetricsF(VorTheme::LabelFont {13, QFont::Normal}.font()), 320)));
    EXPECT_TRUE(texts.contains(KatakanaWords::keptWhole(AboutView::privacyNote())));

    // The bubble sits centred above the texts on the panel colour.
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor panel = VorTheme::panel.resolved(view->palette());
    EXPECT_EQ(image.pixelColor(2, 2), panel);
    int coloured = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height() / 3; ++y) {
            const QColor c = image.pixelColor(x, y);
            // Picks out bluish pixels: grey has equal red and blue, a difference of 0, while red
            // 40 and blue 240 give 200. In an image 380 wide they have to lie at x from 150 to
            // 230.
            if (c.blue() - c.red() > 60) {
                ++coloured;
                EXPECT_NEAR(x, image.width() / 2, 40);
            }
        }
    }
    // The position check also passes when no pixel is coloured, so the count proves that something
    // was drawn.
    EXPECT_GT(coloured, 1500) << "the bubble's body";
}
