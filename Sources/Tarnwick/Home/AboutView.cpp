/*
 * Lays out the About content in one column, held in the middle by a stretch at each end, and
 * paints the panel colour behind it. The constructor does all the building; the static text
 * methods need no view. The tagline is broken by measurement before it reaches its label, while
 * the privacy note is left to the label's own word wrap.
 */
#include "Home/AboutView.h"

#include "Home/AboutVersion.h"
#include "Home/ThemedLabel.h"
#include "Home/VorBubble.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/KatakanaWords.h"
#include "Widgets/VorWordmark.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A centred text that wraps, in a colour that follows the appearance of now.
ThemedLabel* centred(const QString& text, int pixelSize, const VorTheme::AdaptiveColor& color, QWidget* parent) {
    auto* label = new ThemedLabel(text, {pixelSize, QFont::Normal}, color, parent);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

// Has no parent yet: root->addLayout() takes ownership, so each column made here must be added to
// a layout.
QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(Qt::AlignHCenter);
    return layout;
}

}  // namespace

AboutView::AboutView(QWidget* parent) : QWidget(parent) {
    setObjectName(u"aboutView"_s);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(16);
    root->addStretch(1);

    auto* bubble = new VorBubble(this);
    bubble->setFixedSize(72, 72);
    root->addWidget(bubble, 0, Qt::AlignHCenter);

    QVBoxLayout* brand = column(8);
    brand->addWidget(new VorWordmark(194, this), 0, Qt::AlignHCenter);
    version_ = centred(AboutVersion::line(), 12, VorTheme::secondary, this);
    version_->setObjectName(u"aboutVersion"_s);
    brand->addWidget(version_, 0, Qt::AlignHCenter);
    root->addLayout(brand);

    // The taglines wrap at 320 px instead of widening the window.
    QVBoxLayout* lines = column(8);
    auto* first = centred(tagline(), 13, VorTheme::ink, this);
    // The label is made first with the unbroken text so that its own font can be measured. The 320
    // here must match the fixed width below, or the label would wrap the prepared lines again.
    first->setText(wrappedTagline(tagline(), QFontMetricsF(first->font()), 320));
    auto* second = centred(KatakanaWords::keptWhole(privacyNote()), 12, VorTheme::secondary, this);
    for (QLabel* line : {first, second}) {
        // A wrapping label would otherwise settle on a narrow guess of its own.
        line->setFixedWidth(320);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        lines->addWidget(line, 0, Qt::AlignHCenter);
    }
    root->addLayout(lines);
    root->addStretch(1);
}

QString AboutView::tagline() {
    return VorLocalization::text(u"截图暂存 · 图片标注裁切 · 压缩 · 提取文字"_s);
}

// Fills lines greedily. For parts A, B and C where "A · B" fits and "A · B · C" does not, the
// result is "A · B", a line break, then "C"; the separator at the break is dropped. A line exactly
// `width` wide still fits.
QString AboutView::wrappedTagline(const QString& tagline, const QFontMetricsF& metrics, qreal width) {
    const QString separator = u" · "_s;
    QStringList lines;
    QString line;
    for (const QString& part : tagline.split(separator)) {
        const QString longer = line.isEmpty() ? part : line + separator + part;
        // The test for an empty line lets a part wider than `width` stand on a line of its own
        // instead of putting an empty line before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines.append(line);
            line = part;
        } else {
            line = longer;
        }
    }
    // The last line is still open when the loop ends and would be lost without this.
    lines.append(line);
    return lines.join(u'\n');
}

QString AboutView::privacyNote() {
    return VorLocalization::text(u"媒体接收、图片处理与文字识别均在本机完成。"_s);
}

void AboutView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VorTheme::panel.resolved(palette()));
}
