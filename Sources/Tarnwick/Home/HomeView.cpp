/*
 * Stacks the stage, a hairline and the footer in one column and keeps them in step with a view
 * model that the view owns. Palette, accessibility and window activity go into the model through
 * setters. When the resulting face differs, the model's signal runs present(), which copies the
 * face into the footer widgets and asks for a repaint. Clicks on the warning symbol go back to the
 * model.
 */
#include "Home/HomeView.h"

#include "App/AppController.h"
#include "Appearance/AppearanceApplier.h"
#include "Home/HomeStage.h"
#include "Home/HomeViewModel.h"
#include "Home/HomeWindowActivity.h"
#include "Home/ThemedLabel.h"
#include "Windows/SymbolView.h"
#include "Windows/ThemedBackground.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HomeView::HomeView(AppController& app, QWidget* parent)
    : QWidget(parent),
      model_(new HomeViewModel(app, HomeFace::measureInPillFont, this)) {
    setObjectName(u"homeView"_s);
    setAccessibleName(HomeFace::accessibleName());
    // The view itself comes first in the focus chain, so that opening the
    // window focuses nothing visible; the "＋" button is one Tab away.
    setFocusPolicy(Qt::StrongFocus);
    // It fills all it repaints, so nothing behind it is drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    model_->setDark(VorTheme::isDark(palette().color(QPalette::Window)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    stage_ = new HomeStage(*model_, this);
    column->addWidget(stage_, 1);

    auto* hairlineRow = new QHBoxLayout;
    hairlineRow->setContentsMargins(int(HomeLayout::hairlineInset), 0, int(HomeLayout::hairlineInset), 0);
    auto* hairline = new ThemedBackground(VorTheme::line, this);
    hairline->setObjectName(u"homeHairline"_s);
    hairline->setFixedHeight(1);
    hairlineRow->addWidget(hairline);
    column->addLayout(hairlineRow);

    auto* footer = new QWidget(this);
    footer->setObjectName(u"homeFooter"_s);
    footer->setFixedHeight(int(HomeLayout::footerHeight));
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(int(HomeLayout::footerInset), 0, int(HomeLayout::footerInset), 0);
    row->setSpacing(8);
    const VorTheme::LabelFont footerFont {11, QFont::Normal};
    // The folder symbol and its title keep their size; the location gives way.
    auto* folderLabel = new QHBoxLayout;
    folderLabel->setSpacing(4);
    folderLabel->addWidget(new SymbolView(u"folder"_s, VorTheme::secondary, 13, footer));
    folderTitle_ = new ThemedLabel(QString(), footerFont, VorTheme::secondary, footer);
    folderTitle_->setObjectName(u"homeFolderTitle"_s);
    folderTitle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    folderLabel->addWidget(folderTitle_);
    row->addLayout(folderLabel);
    location_ = new ThemedLabel(QString(), footerFont, VorTheme::ink, footer);
    location_->setObjectName(u"homeLocation"_s);
    // An elided label may shrink to its ellipsis, so a long name loses its middle instead of
    // forcing a larger minimum width on the window.
    location_->setElideMode(Qt::ElideMiddle);
    location_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(location_, 0);
    issue_ = new SymbolView(u"exclamationmark.triangle"_s, VorTheme::secondary, 13, footer);
    issue_->setObjectName(u"homeIssue"_s);
    issue_->installEventFilter(this);
    row->addWidget(issue_);
    // The stretch takes the spare width, which keeps the warning right behind the location instead
    // of at the far edge.
    row->addStretch(1);
    column->addWidget(footer);

    // The activity makes itself a child of the view and evaluates in its constructor, but reports
    // on the next event loop turn, so a callback set right after still gets the first value.
    activity_ = new HomeWindowActivity(*this);
    activity_->changed = [model = model_](bool active) { model->setWindowActive(active); };

    // Connected last, because present() writes to labels that must exist by then. The direct call
    // shows what the model worked out before, including the dark flag set above.
    connect(model_, &HomeViewModel::changed, this, &HomeView::present);
    present();
}

HomeView::~HomeView() = default;

void HomeView::followDesktop(const AppearanceApplier& appearance) {
    setAccessibility(appearance.accessibility());
    connect(&appearance, &AppearanceApplier::accessibilityChanged, this, &HomeView::setAccessibility);
}

// Each setter may signal on its own, so one call can run present() up to three times.
void HomeView::setAccessibility(const DesktopAccessibility& accessibility) {
    model_->setReduceMotion(accessibility.reduceMotion);
    model_->setIncreasedContrast(accessibility.increasedContrast);
    model_->setReduceTransparency(accessibility.reduceTransparency());
}

void HomeView::present() {
    const HomeFace& face = model_->face();
    folderTitle_->setText(face.folderTitle);
    location_->setText(face.locationName);
    location_->setToolTip(face.locationHelp);
    issue_->setVisible(face.issue.has_value());
    issue_->setToolTip(face.issue.value_or(QString()));
    issue_->setAccessibleName(face.issue.value_or(QString()));
    issue_->setCursor(face.issueOpensList ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // This view paints the drop highlight itself, so setting the labels would not refresh it.
    update();
}

bool HomeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == issue_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // For an issue without a list openIssue() does nothing, yet the click is still consumed.
        model_->openIssue();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void HomeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor panel = VorTheme::panel.resolved(palette());
    // A rectangle at a time, which the painter fills on this thread (see HomeStage::paintEvent).
    for (const QRect& part : event->region()) {
        painter.setClipRect(part);
        painter.fillRect(part, panel);
    }
    // Otherwise the clip would still be the last rectangle, and the highlight would appear only
    // there.
    painter.setClipping(false);
    if (model_->face().dropHighlight) {
        paintDropHighlight(painter, QPointF(0, 0), size(), palette());
    }
}

void HomeView::paintDropHighlight(QPainter& painter, const QPointF& origin, const QSizeF& size,
                                  const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VorTheme::accent.withOpacity(0.65).resolved(palette), 2));
    painter.setBrush(Qt::NoBrush);
    // Stroked inside a rounded frame inset 5 from every edge.
    const QRectF frame = QRectF(origin, size).marginsRemoved(QMarginsF(6, 6, 6, 6));
    painter.drawRoundedRect(frame, 15, 15);
    painter.restore();
}

void HomeView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The model holds a flag, not the palette, so it must be told when the window colour turns
        // dark or light.
        model_->setDark(VorTheme::isDark(palette().color(QPalette::Window)));
    }
    QWidget::changeEvent(event);
}
