// The editor's Format drop-down of the real application on a virtual X server,
// in the light and the dark appearance: every item of the open list, the
// current one and the one under the pointer alike, is readable against its
// own background.

#include "../TarnwickTests/ContrastRatio.h"
#include "EditorWindowFixture.h"

#include <QDir>
#include <QHash>

#include <iostream>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One line of text in a list as the screen shows it: its background and how
// far the text stands out from it.
struct TextLine {
    int top = 0;
    int height = 0;
    QColor background;
    double textContrast = 1;
};

// The lines of text in `area` of `image`: runs of screen lines where some pixel
// differs from the line's most common colour. A line's contrast is that of its
// strongest pixel: anti-aliasing only softens a glyph's edges, never its stems.
std::vector<TextLine> textLinesOf(const QImage& image, const QRect& area) {
    std::vector<TextLine> lines;
    bool inLine = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
        QRgb common = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                common = it.key();
            }
        }
        double strongest = 1;
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), QColor(common)));
        }
        const bool inked = strongest > 1.05;
        if (inked && inLine) {
            lines.back().height += 1;
            lines.back().textContrast = std::max(lines.back().textContrast, strongest);
        } else if (inked) {
            lines.push_back({y, 1, QColor(common), strongest});
        }
        inLine = inked;
    }
    return lines;
}

class DropDownWindows : public EditorWindows, public ::testing::WithParamInterface<const char*> {
protected:
    void chooseAppearance(const QString& appearance) {
        const QString folder = home.filePath(u"config/Tarnwick/preferences"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + u"/local.tarnwick.qa.json"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(u"{\"appearance\": \"%1\"}"_s.arg(appearance).toUtf8());
    }

    // The rows of the open list that carry text, each at least `minimum` against its background.
    void expectReadableRows(const QImage& screen, const QRect& list, const char* moment) {
        int withText = 0;
        for (const TextLine& row : textLinesOf(screen, list)) {
            // A line of text is taller than a frame's edge.
            if (row.height < 5) {
                continue;
            }
            ++withText;
            EXPECT_GE(row.textContrast, 4.5)
                << moment << ": the row at y " << row.top << " on " << row.background.name().toStdString()
                << " is hard to read";
        }
        EXPECT_GE(withText, 2) << moment << ": the list's two items were not found at y " << list.top() << ", " << list.height() << " high, x " << list.left() << ", " << list.width() << " wide";
    }
};

}  // namespace

TEST_P(DropDownWindows, everyItemOfTheOpenFormatListIsReadable) {
    ASSERT_NO_FATAL_FAILURE(chooseAppearance(QString::fromLatin1(GetParam())));
    ASSERT_NO_FATAL_FAILURE(openInEditor(u"shot-menu.png"_s, twoColourScreenshot()));
    const auto windows = applicationWindows(u"Vorlane"_s);
    ASSERT_EQ(windows.size(), 1u);
    const auto window = display.geometry(windows.front());
    ASSERT_TRUE(window);
    const auto format = steadyControl(u"格式"_s, *window);
    ASSERT_TRUE(format);
    const QRect screenArea(QPoint(0, 0), screenSize);
    const QImage before = display.grab(screenArea).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(before.isNull());
    ASSERT_TRUE(display.click(format->frame.center()));

    // The open list is what changed on the screen around the field, which it covers.
    const QRect near = format->frame.adjusted(-40, -160, 80, 160).intersected(screenArea);
    QRect list;
    QImage open;
    waitUntil(
        [&] {
            open = display.grab(screenArea).convertToFormat(QImage::Format_RGB32);
            list = QRect();
            for (int y = near.top(); y <= near.bottom(); ++y) {
                for (int x = near.left(); x <= near.right(); ++x) {
                    if (open.pixel(x, y) != before.pixel(x, y)) {
                        list |= QRect(x, y, 1, 1);
                    }
                }
            }
            return list.height() >= 30 && list.width() >= format->frame.width() / 2;
        },
        20000);
    ASSERT_GE(list.height(), 30) << "the list did not open";
    // Its frame's edge lines are no row.
    const QRect inside = list.adjusted(3, 3, -3, -3);
    expectReadableRows(open, inside, "as opened");

    // The pointer over the last item makes it the hovered one.
    ASSERT_TRUE(display.movePointer(QPoint(inside.center().x(), inside.bottom() - 6)));
    QImage hovered;
    waitUntil(
        [&] {
            hovered = display.grab(screenArea).convertToFormat(QImage::Format_RGB32);
            return hovered.copy(inside) != open.copy(inside);
        },
        3000);
    expectReadableRows(hovered, inside, "with the pointer on the last item");
    if (HasFailure()) {
        open.save(home.filePath(u"open-list.png"_s));
        std::cout << "screen kept at " << home.filePath(u"open-list.png"_s).toStdString() << std::endl;
        home.setAutoRemove(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Appearances, DropDownWindows, ::testing::Values("light", "dark"));
