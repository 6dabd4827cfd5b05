// The settings and About windows with the texts of every language: nothing
// wraps before its row runs out and nothing is cut off; and what is chosen
// looks chosen, in both appearances.

#include "MouseInput.h"
#include "SettingsFixture.h"

#include "Appearance/AppLocalization.h"
#include "Appearance/AppearanceApplier.h"
#include "Home/AboutView.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/GeneralSettingsPage.h"
#include "Settings/SettingsPageButton.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QStringList languages {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s};

// The text `key` has in the language's table.
QString translated(const QString& code, const QString& key) {
    return readTextTable(code).value(key).toString();
}

// The label below `root` that shows `key` in this process's language.
ThemedLabel* labelShowing(QWidget& root, const QString& key) {
    const QString shown = VorLocalization::text(key);
    for (ThemedLabel* label : root.findChildren<ThemedLabel*>()) {
        if (label->text() == shown) {
            return label;
        }
    }
    return nullptr;
}

void settleLayouts() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The contrast ratio of two opaque colours, as the accessibility guidelines
// define it: from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double lightness(const QColor& c) {
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

// Pixels of `image` that carry the accent's tint: clearly bluer than they are red.
int tintedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() - c.red() > 12 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

TEST(SettingsTexts, rowTitlesUseTheWidthOfTheirRowInEveryLanguage) {
    SettingsFixture f;
    // The longest name the capture page's mode line shows.
    f.port.inputs.isolated = true;
    // The smallest the window can be: what fits here fits everywhere.
    f.view.resize(660, 520);
    f.view.show();
    const struct {
        SettingsPage page;
        QString key;
        bool besideButtons;  // shares its line with buttons, so it may have to wrap
    } rows[] = {
        {SettingsPage::general, u"登录时启动"_s, false},
        {SettingsPage::general, u"闲置 5 分钟后收起"_s, false},
        {SettingsPage::capture, u"使用自定义目录"_s, false},
        {SettingsPage::capture, u"隔离运行的接收文件夹"_s, true},
    };
    for (const QString& code : languages) {
        for (const auto& row : rows) {
            f.port.setSettingsPage(row.page);
            ThemedLabel* title = labelShowing(f.view, row.key);
            ASSERT_TRUE(title) << row.key.toStdString();
            const QString text = translated(code, row.key);
            ASSERT_FALSE(text.isEmpty()) << code.toStdString() << " lacks " << row.key.toStdString();
            title->setText(text);
            settleLayouts();
            SCOPED_TRACE(code.toStdString() + ": " + text.toStdString());
            EXPECT_LE(f.view.pageArea()->widget()->minimumSizeHint().width(), f.view.pageArea()->viewport()->width())
                << "the page is wider than its window and cut off at the right";
            if (row.besideButtons) {
                continue;
            }
            const QFontMetricsF metrics(title->font());
            EXPECT_GE(title->width(), std::ceil(metrics.horizontalAdvance(text))) << "narrower than its text";
            EXPECT_LT(title->heightForWidth(title->width()), 2 * metrics.lineSpacing())
                << "wrapped inside a row with room";
        }
    }
}

TEST(SettingsTexts, pageButtonsHoldTheirTitlesInEveryLanguage) {
    SettingsFixture f;
    f.view.show();
    for (const QString& code : languages) {
        for (SettingsPageButton* button : f.view.pageButtons()) {
            // The general page's title comes from the application's own table.
            const QString text = button->page() == SettingsPage::capture ? translated(code, u"接收目录"_s)
                                                                          : AppLocalization::text(u"general"_s);
            ASSERT_FALSE(text.isEmpty()) << code.toStdString();
            button->setText(text);
            button->updateGeometry();
            settleLayouts();
            SCOPED_TRACE(code.toStdString() + ": " + text.toStdString());
            // The title in its heavier weight, wrapped to the room beside the icon.
            QFont bold = button->font();
            bold.setWeight(QFont::DemiBold);
            const QRect room = SettingsPageButton::titleRect(button->size()).adjusted(0, 12, 0, -12);
            const QRect needed = QFontMetrics(bold).boundingRect(QRect(room.topLeft(), QSize(room.width(), 100000)),
                                                                 Qt::AlignLeft | Qt::TextWordWrap, text);
            EXPECT_LE(needed.height(), room.height()) << "cut off at the top or bottom";
            EXPECT_LE(needed.width(), room.width());
        }
    }
}

TEST(SettingsLook, onlyTheShownPagesButtonLooksChosenAfterSwitching) {
    SettingsFixture f;
    f.showActive();
    const auto& buttons = f.view.pageButtons();
    // The window gives its first focus to the first button; that alone draws no ring.
    ASSERT_TRUE(waitUntil([&] { return buttons[0]->hasFocus(); }));
    EXPECT_FALSE(buttons[0]->showsFocusRing());

    click(buttons[1]);
    ASSERT_TRUE(buttons[1]->selected());
    const QImage left = buttons[0]->grab().toImage();
    const QImage chosen = buttons[1]->grab().toImage();
    EXPECT_EQ(tintedPixels(left), 0) << "the page left still looks chosen";
    EXPECT_GT(tintedPixels(chosen), chosen.width() * chosen.height() / 2);

    // Reached by the keyboard, a button does show where the focus is.
    QTest::keyClick(buttons[0], Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return buttons[1]->hasFocus(); }));
    EXPECT_TRUE(buttons[1]->showsFocusRing());
    EXPECT_FALSE(buttons[0]->showsFocusRing());
}

TEST(SettingsLook, theChosenAppearanceStandsOutAsClearlyInTheDarkAsInTheLight) {
    double ratios[2] {};
    for (const bool dark : {false, true}) {
        SettingsFixture f;
        f.port.appearanceValue = AppAppearance::light;
        f.view.setPalette(dark ? AppearanceApplier::darkPalette() : AppearanceApplier::lightPalette());
        f.view.show();
        settleLayouts();
        const auto& buttons = f.view.generalPage()->appearanceButtons();
        const QImage image = f.view.grab().toImage();
        // Just inside the top edge of each capsule, clear of its text.
        const auto fill = [&](FlatButton* button) {
            return image.pixelColor(button->mapTo(&f.view, QPoint(button->width() / 2, 4)));
        };
        const QColor chosen = fill(buttons[1]);
        SCOPED_TRACE(dark ? "dark" : "light");
        for (FlatButton* other : {buttons[0], buttons[2]}) {
            const QColor unchosen = fill(other);
            EXPECT_GT(lightness(chosen), lightness(unchosen)) << "the chosen segment is raised, not sunk";
            ratios[dark ? 1 : 0] = contrast(chosen, unchosen);
        }
    }
    EXPECT_GE(ratios[0], 1.15) << "light";
    EXPECT_GE(ratios[1], ratios[0]) << "dark " << ratios[1] << " against light " << ratios[0];
}

TEST(AboutTexts, fitTheFixedWindowInEveryLanguage) {
    for (const QString& code : languages) {
        AboutView view;
        view.resize(380, 280);
        const QFontMetricsF taglineMetrics(VorTheme::LabelFont {13, QFont::Normal}.font());
        ThemedLabel* tagline = nullptr;
        ThemedLabel* note = nullptr;
        for (ThemedLabel* label : view.findChildren<ThemedLabel*>()) {
            if (label->text() == AboutView::wrappedTagline(AboutView::tagline(), taglineMetrics, 320)) {
                tagline = label;
            } else if (label->text() == AboutView::privacyNote()) {
                note = label;
            }
        }
        ASSERT_TRUE(tagline && note);
        const QString taglineText = translated(code, u"截图暂存 · 图片标注裁切 · 压缩 · 提取文字"_s);
        const QString noteText = translated(code, u"媒体接收、图片处理与文字识别均在本机完成。"_s);
        ASSERT_FALSE(taglineText.isEmpty() || noteText.isEmpty()) << code.toStdString();
        tagline->setText(AboutView::wrappedTagline(taglineText, taglineMetrics, 320));
        note->setText(noteText);
        SCOPED_TRACE(code.toStdString());
        // What the window would need to grow to; it is 380 × 280 and does not grow.
        EXPECT_LE(view.layout()->totalHeightForWidth(380), 280) << taglineText.toStdString();
    }
}
