/*
 * Builds the appearance, language, login and countdown controls once and fills them from a
 * GeneralSettingsFace. Changes go out through the model's port, its login settings or
 * chooseLanguage(), and present() then reads the state back, so a control shows what took effect
 * rather than what was asked for. present() also looks after the keyboard focus while the login
 * switch is disabled during a change.
 */
#include "Settings/GeneralSettingsPage.h"

#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/AppSettingsModel.h"
#include "Settings/LanguageMenuButton.h"
#include "Settings/LoginItemSettings.h"
#include "Settings/SettingsBlocks.h"
#include "Settings/SettingsHelp.h"
#include "Widgets/FlatButton.h"
#include "Widgets/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Only the first value varies, so selected and unselected buttons differ in nothing else.
// present() makes the style anew for each button.
VorTheme::FlatButtonStyle appearanceStyle(bool selected) {
    return {selected, false, false, 32, false, false};
}

// The window's own button look.
VorTheme::FlatButtonStyle windowButtonStyle() {
    return {false, false, false, 32, true, false};
}

// The appearance buttons side by side on a faint capsule.
class AppearanceSelector final : public QWidget {
public:
    explicit AppearanceSelector(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(3, 3, 3, 3);
        row->setSpacing(2);
        // A fixed size keeps the capsule close around its buttons; otherwise a wide row could
        // stretch it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is resolved at each paint, so a changed palette shows with the next one.
        painter.setBrush(VorTheme::ink.withOpacity(0.04).resolved(palette()));
        // A radius of half the height makes the ends full half circles: a height of 38 gives 19.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

}  // namespace

GeneralSettingsPage::GeneralSettingsPage(AppSettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(u"generalSettings"_s);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(24);

    auto* group = new SettingsBlocks::Group(this);

    auto* selector = new AppearanceSelector(group);
    for (std::size_t i = 0; i < allAppAppearances.size(); ++i) {
        const AppAppearance appearance = allAppAppearances[i];
        // Starts unselected; present() at the end of the constructor marks the current one.
        auto* button = new FlatButton(title(appearance), appearanceStyle(false), selector);
        button->setObjectName(u"appearance-"_s + rawValue(appearance));
        button->setAccessibleName(title(appearance));
        button->setFocusPolicy(Qt::TabFocus);
        button->setCheckable(true);
        // Pressing the selected one applies it again.
        connect(button, &QAbstractButton::clicked, this, [this, appearance] {
            model_.port().setAppearance(appearance);
            present();
        });
        selector->layout()->addWidget(button);
        appearances_[i] = button;
    }
    group->add(SettingsBlocks::settingRow(AppLocalization::text(u"appearance"_s), std::nullopt, std::nullopt, selector,
                                          group)
                   .widget);
    group->add(SettingsBlocks::separator(group));

    language_ = new LanguageMenuButton(group);
    // A stored callback, not a connection that ends with the page. It may hold `this` because the
    // button is a descendant of the page and goes with it.
    language_->chosen = [this](const QString& code) { model_.chooseLanguage(code); };
    group->add(SettingsBlocks::settingRow(AppLocalization::text(u"language"_s),
                                          VorLocalization::text(u"重新打开 Vorlane 后生效"_s), std::nullopt, language_,
                                          group)
                   .widget);
    group->add(SettingsBlocks::separator(group));

    const QString loginTitle = VorLocalization::text(u"登录时启动"_s);
    login_ = new ToggleSwitch(loginTitle, group);
    login_->setObjectName(u"loginSwitch"_s);
    // present() follows at once, so a change that is refused or still running shows in the switch,
    // the note and the warning.
    connect(login_, &ToggleSwitch::flipped, this, [this](bool wanted) {
        model_.login().setEnabled(wanted);
        present();
    });
    group->add(SettingsBlocks::settingRow(loginTitle, VorLocalization::text(u"后台接收截图，不打开主窗口"_s),
                                          std::nullopt, login_, group)
                   .widget);
    // The note and the button are always built and share one flag in present(), so they appear and
    // vanish together.
    approvalNote_ = SettingsBlocks::note(AppLocalization::text(u"loginApproval"_s), group);
    group->add(approvalNote_);
    approvalButton_ = new FlatButton(AppLocalization::text(u"openLoginSettings"_s), windowButtonStyle(), group);
    approvalButton_->setAccessibleName(approvalButton_->text());
    approvalButton_->setFocusPolicy(Qt::TabFocus);
    approvalButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(approvalButton_, &QAbstractButton::clicked, this, [this] { model_.login().openSystemSettings(); });
    group->add(approvalButton_);
    loginWarning_ = new SettingsBlocks::Warning(QString(), group);
    group->add(loginWarning_);
    page->addWidget(group);

    auto* cards = new SettingsBlocks::Group(this);
    const QString countdownTitle = VorLocalization::text(u"闲置 5 分钟后收起"_s);
    countdown_ = new ToggleSwitch(countdownTitle, cards);
    countdown_->setObjectName(u"countdownSwitch"_s);
    // The switch means that the countdown runs, while the port stores that it is disabled:
    // flipping it on sends false.
    connect(countdown_, &ToggleSwitch::flipped, this, [this](bool wanted) {
        model_.port().setCountdownDisabled(!wanted);
        present();
    });
    const SettingsBlocks::Row countdownRow = SettingsBlocks::settingRow(
        countdownTitle, std::nullopt,
        VorLocalization::text(
            u"只收起未固定的泡泡，不删除磁盘原文件；未保存的编辑会丢弃。悬停、编辑、保存和拖出时暂停，结束后重新计时。固定的泡泡会一直保留。"_s),
        countdown_, cards);
    countdownHelp_ = countdownRow.help;
    cards->add(countdownRow.widget);
    page->addWidget(SettingsBlocks::section(VorLocalization::text(u"泡泡"_s), cards, this));

    present();
}

// Lists the approval button even while it is hidden, since Qt skips hidden widgets on Tab. The
// three appearances are named by index, so a fourth would have to be added here.
QList<QWidget*> GeneralSettingsPage::focusOrder() const {
    return {appearances_[0], appearances_[1], appearances_[2], language_,      login_,
            approvalButton_, countdownHelp_,  countdown_};
}

void GeneralSettingsPage::present() {
    const GeneralSettingsFace face = model_.general();
    // Both arrays follow the order of allAppAppearances, so the same index means the same
    // appearance.
    for (std::size_t i = 0; i < face.appearances.size(); ++i) {
        appearances_[i]->setFlatStyle(appearanceStyle(face.appearances[i].selected));
        appearances_[i]->setChecked(face.appearances[i].selected);
    }
    language_->present(face.languageName, face.languages);
    login_->setChecked(face.loginOn);
    // Has to be read before setEnabled(), because disabling a focused widget makes Qt move the
    // focus to another one.
    const bool hadFocus = login_->hasFocus();
    login_->setEnabled(face.loginSwitchEnabled);
    if (hadFocus && !face.loginSwitchEnabled) {
        // Disabling passed the focus on; it comes back when the change ends.
        focusTakenBy_ = window()->focusWidget();
    } else if (face.loginSwitchEnabled && focusTakenBy_) {
        // The focus returns only if it is still where disabling put it. Say the switch is flipped
        // by keyboard and the focus passes to the countdown help: if it is still there when the
        // change ends, the switch gets it back; if the user has moved on, it stays with them.
        if (window()->focusWidget() == focusTakenBy_) {
            // A click gives the switch no focus, so it had it from the keyboard: its ring comes back too.
            login_->setFocus(Qt::TabFocusReason);
        }
        // Cleared in both cases, so a later present() does not pull the focus back.
        focusTakenBy_.clear();
    }
    // Comes after the focus is handed back. The approval button may be the one that took it, and
    // hiding it earlier would move the focus on and make the comparison above fail.
    approvalNote_->setVisible(face.approvalShown);
    approvalButton_->setVisible(face.approvalShown);
    loginWarning_->setVisible(face.loginWarning.has_value());
    loginWarning_->setText(face.loginWarning.value_or(QString()));
    countdown_->setChecked(face.countdownOn);
}
