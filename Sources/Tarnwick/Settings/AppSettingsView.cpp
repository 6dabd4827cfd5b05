/*
 * Builds a sidebar of page buttons and help links beside a scrolling page area, and keeps both in
 * step with an AppSettingsModel. A page button only sets the page in the model; the view moves
 * when the model's changed signal reaches present(), which lets showPage() swap the content if
 * needed and then updates the page that exists. build() has to run before either of them, since
 * they use the widgets it makes. The model is refreshed when the view is shown and when the
 * application becomes active.
 */
#include "Settings/AppSettingsView.h"

#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/AppSettingsModel.h"
#include "Settings/CaptureSettingsPage.h"
#include "Settings/ControllerSettings.h"
#include "Settings/GeneralSettingsPage.h"
#include "Settings/LoginItemSettings.h"
#include "Settings/SettingsPageButton.h"
#include "Theme/VorTheme.h"
#include "Widgets/LinkButton.h"
#include "Windows/ThemedBackground.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int sidebarWidth = 164;

}  // namespace

// The switch has no default, so a compiler can warn when a new page has no title here. A value
// outside the enum gives an empty string.
QString settingsPageTitle(SettingsPage page) {
    switch (page) {
    case SettingsPage::general: return AppLocalization::text(u"general"_s);
    case SettingsPage::capture: return VorLocalization::text(u"接收目录"_s);
    }
    return {};
}

// The port is made without a parent, because this widget does not exist yet while the arguments
// are evaluated. The body adopts it once the other constructor is done.
AppSettingsView::AppSettingsView(AppController& app, QWidget* parent)
    : AppSettingsView(*new ControllerSettings(app), {}, PreferenceStore::standardDefaults(), parent) {
    port_->setParent(this);
}

// The view keeps only a pointer to `port` and does not adopt it here, so the port must outlive the
// view. The model is built from *login_, so login_ has to be set first, which the order of the
// members in the class ensures.
AppSettingsView::AppSettingsView(SettingsPort& port, std::shared_ptr<LoginItem> item, PreferenceStore languages,
                                 QWidget* parent)
    : QWidget(parent),
      port_(&port),
      login_(new LoginItemSettings(std::move(item), this)),
      model_(new AppSettingsModel(port, *login_, std::move(languages), this)) {
    setObjectName(u"settingsView"_s);
    build();
    connect(model_, &AppSettingsModel::changed, this, &AppSettingsView::present);
    // Coming back to the application is when a setting changed elsewhere is read again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            model_->refresh();
        }
    });
    showPage(model_->page());
    present();
}

AppSettingsView::~AppSettingsView() = default;

void AppSettingsView::build() {
    setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    sidebar_ = new ThemedBackground(VorTheme::ink.withOpacity(0.025), this);
    sidebar_->setObjectName(u"settingsSidebar"_s);
    sidebar_->setFixedWidth(sidebarWidth);
    auto* column = new QVBoxLayout(sidebar_);
    column->setContentsMargins(12, 18, 12, 18);
    column->setSpacing(6);
    for (const SettingsPage page : allSettingsPages) {
        auto* button = new SettingsPageButton(page, settingsPageTitle(page), sidebar_);
        button->setObjectName(u"page-"_s + rawValue(page));
        // The page is captured by value, since the loop variable is gone when the click comes.
        connect(button, &QAbstractButton::clicked, this, [this, page] { model_->setPage(page); });
        column->addWidget(button);
        pageButtons_.push_back(button);
    }
    // The stretch pushes the links to the bottom. The fixed 24 keeps a gap above them when there
    // is no height left to stretch.
    column->addStretch(1);
    column->addSpacing(24);
    auto* links = new QVBoxLayout;
    links->setContentsMargins(10, 10, 10, 10);
    links->setSpacing(12);
    links->addWidget(helpLink(VorLocalization::text(u"使用教程"_s), [this] { port_->openTutorial(); }));
    links->addWidget(helpLink(VorLocalization::text(u"网页长截图"_s), [this] { port_->openWebCaptureGuide(); }));
    links->addWidget(helpLink(AppLocalization::text(u"about"_s), [this] { port_->about(); }));
    column->addLayout(links);
    root->addWidget(sidebar_);

    auto* hairline = new ThemedBackground(VorTheme::line, this);
    hairline->setFixedWidth(1);
    root->addWidget(hairline);

    pageArea_ = new QScrollArea(this);
    pageArea_->setObjectName(u"settingsPageArea"_s);
    pageArea_->setFrameShape(QFrame::NoFrame);
    // The controls inside take the focus, not the area around them.
    pageArea_->setFocusPolicy(Qt::NoFocus);
    pageArea_->setWidgetResizable(true);
    pageArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's own colour shows through.
    pageArea_->setAutoFillBackground(false);
    pageArea_->viewport()->setAutoFillBackground(false);
    root->addWidget(pageArea_, 1);
}

// Links enter links_ in the order of the calls, which is also their place in the tab order. The
// connection keeps its own copy of `action`.
LinkButton* AppSettingsView::helpLink(const QString& title, const std::function<void()>& action) {
    auto* link = new LinkButton(title, 12, sidebar_);
    link->setWrapping(true);
    connect(link, &QAbstractButton::clicked, this, action);
    links_.push_back(link);
    return link;
}

// Replaces the content only when the page differs from the shown one. shown_ starts as general, so
// the widget check matters on the first call: without it a model that opens on general would get
// no page at all.
void AppSettingsView::showPage(SettingsPage page) {
    if (pageArea_->widget() && page == shown_) {
        return;
    }
    shown_ = page;
    // setWidget() below deletes the old content and the page inside it, so both pointers are
    // dropped and just the new page's is set again.
    general_ = nullptr;
    capture_ = nullptr;
    // A new page is a new view: it starts at the top, and its popovers closed.
    auto* content = new QWidget;
    content->setObjectName(u"settingsPageContent"_s);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    header_ = new ThemedLabel(settingsPageTitle(page), {20, QFont::DemiBold}, VorTheme::ink, content);
    header_->setObjectName(u"settingsHeader"_s);
    header_->setAccessibleName(header_->text());
    column->addWidget(header_);
    if (page == SettingsPage::general) {
        general_ = new GeneralSettingsPage(*model_, content);
        column->addWidget(general_);
    } else {
        capture_ = new CaptureSettingsPage(*model_, content);
        column->addWidget(capture_);
    }
    column->addStretch(1);
    // The scroll area takes ownership of the content here. This comes before the tab order,
    // because setTabOrder() needs both widgets in the same window and the content had no parent
    // until now.
    pageArea_->setWidget(content);

    // The keyboard reads the sidebar from top to bottom, then the page.
    QList<QWidget*> order(pageButtons_.begin(), pageButtons_.end());
    order.append(QList<QWidget*>(links_.begin(), links_.end()));
    order.append(general_ ? general_->focusOrder() : capture_->focusOrder());
    // Chains each widget to the one before it. Two page buttons, three links and the capture
    // page's eleven controls make 16 entries and 15 pairs.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    pageArea_->verticalScrollBar()->setValue(0);
}

// showPage() comes first, because it settles which of general_ and capture_ is set, and the shown_
// that the buttons are compared with.
void AppSettingsView::present() {
    showPage(model_->page());
    for (SettingsPageButton* button : pageButtons_) {
        button->setSelected(button->page() == shown_);
    }
    if (general_) {
        general_->present();
    }
    if (capture_) {
        capture_->present();
    }
}

void AppSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimized window is restored.
    // Only a show made by the program itself refreshes here.
    if (!event->spontaneous()) {
        model_->refresh();
    }
}
