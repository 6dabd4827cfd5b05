// The general page: appearance, language, opening at login and the
// auto-collapse switch.

#include "SettingsFixture.h"

#include "Appearance/AppLocalization.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Settings/GeneralSettingsPage.h"
#include "Settings/LanguageMenuButton.h"
#include "Settings/LoginItemSettings.h"
#include "Settings/SettingsBlocks.h"
#include "Widgets/FlatButton.h"
#include "Widgets/ToggleSwitch.h"

#include <QJsonArray>
#include <QMenu>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Opens the language menu and chooses the entry titled `title`.
void chooseLanguage(LanguageMenuButton* menu, const QString& title) {
    // The entries are read only after a click has opened the menu, so the choice takes the path a
    // user's would.
    click(menu);
    QAction* chosen = nullptr;
    for (QAction* action : menu->menu()->actions()) {
        if (action->text() == title) {
            chosen = action;
        }
    }
    // ASSERT_TRUE returns from this helper alone: a missing title marks the test as failed, but
    // the calling test runs on.
    ASSERT_TRUE(chosen) << title.toStdString();
    chosen->trigger();
    // Triggering an action from code doesn't close its menu, so it is hidden here and the next
    // call starts from a closed one.
    menu->menu()->hide();
}

// Gathers the codes of the checked entries in menu order. A list rather than a single code lets a
// test tell no check mark, or two, from exactly one.
QStringList checkedEntries(const GeneralSettingsFace& face) {
    QStringList codes;
    for (const auto& entry : face.languages) {
        if (entry.checked) {
            codes << entry.code;
        }
    }
    return codes;
}

}  // namespace

TEST(GeneralSettings, languageMenuNamesEachLanguageInItsOwnWordsAndFollowsTheSystemForAnyUnknownValue) {
    struct Case {
        // nullopt leaves the key unwritten, which is a different case from storing a value that
        // names no language.
        std::optional<QJsonValue> stored;
        QString label;
        QStringList checked;
    };
    const QString followSystem = VorLocalization::text(u"跟随系统"_s);
    // The label and the check mark can disagree. An unknown string such as "fr" shows the
    // follow-system label but checks no entry, while a missing value or the number 3 checks
    // "system" as well. Letter case counts: "zh-hans" is treated as unknown.
    const std::vector<Case> cases = {
        {std::nullopt, followSystem, {u"system"_s}},
        {QJsonValue(u"system"_s), followSystem, {u"system"_s}},
        {QJsonValue(u"ja"_s), u"日本語"_s, {u"ja"_s}},
        {QJsonValue(u"zh-Hant"_s), u"繁體中文"_s, {u"zh-Hant"_s}},
        {QJsonValue(u""_s), followSystem, {}},
        {QJsonValue(u"fr"_s), followSystem, {}},
        {QJsonValue(u"zh-hans"_s), followSystem, {}},
        {QJsonValue(3), followSystem, {u"system"_s}},
    };
    for (const Case& c : cases) {
        // A JSON document holds an array or an object at its top, so the value is wrapped in an
        // array to be printed: ja appears in the trace as ["ja"].
        SCOPED_TRACE(c.stored ? QJsonDocument(QJsonArray {*c.stored}).toJson(QJsonDocument::Compact).toStdString()
                              : std::string("nothing stored"));
        SettingsFixture f;
        if (c.stored) {
            // Written before the view is shown, so that the page has the stored value to read when
            // its face is checked.
            ASSERT_TRUE(PreferenceStore::standardDefaults().setValue(u"VorlaneLanguage"_s, *c.stored));
        }
        f.view.show();
        const GeneralSettingsFace face = f.view.model().general();
        EXPECT_EQ(face.languageName, c.label);
        EXPECT_EQ(checkedEntries(face), c.checked);
        QStringList titles;
        for (const auto& entry : face.languages) {
            titles << entry.title;
        }
        // The titles and their order are the same for every stored value; only the first is looked
        // up in the app's own language. The parentheses keep the macro from splitting the list at
        // its commas.
        EXPECT_EQ(titles, (QStringList {followSystem, u"English"_s, u"简体中文"_s, u"繁體中文"_s, u"日本語"_s, u"한국어"_s}));

        LanguageMenuButton* menu = f.view.generalPage()->languageMenu();
        EXPECT_EQ(menu->text(), c.label);
        EXPECT_EQ(menu->accessibleName(), AppLocalization::text(u"language"_s));
        // The accessible name says what the control sets, and the description carries the current
        // choice.
        EXPECT_EQ(menu->accessibleDescription(), c.label);
    }
}

TEST(GeneralSettings, choosingALanguageWritesItAndThePreferredLanguagesToTheStandardDomain) {
    SettingsFixture f;
    f.view.show();
    LanguageMenuButton* menu = f.view.generalPage()->languageMenu();
    const QString before = VorLocalization::text(u"登录时启动"_s);

    chooseLanguage(menu, u"日本語"_s);
    QJsonObject stored = f.standardPreferences();
    EXPECT_EQ(stored.value(u"VorlaneLanguage"_s), QJsonValue(u"ja"_s));
    EXPECT_EQ(stored.value(u"AppleLanguages"_s), QJsonValue(QJsonArray {u"ja"_s}));
    EXPECT_EQ(menu->text(), u"日本語"_s);
    EXPECT_EQ(VorLocalization::text(u"登录时启动"_s), before) << "the texts change only at the next launch";

    // Choosing what is stored runs nothing: the preferred languages stay as they are.
    ASSERT_TRUE(PreferenceStore::standardDefaults().setValue(u"AppleLanguages"_s, QJsonArray {u"ko"_s}));
    chooseLanguage(menu, u"日本語"_s);
    // "ko" is a marker: had the second choice of Japanese written again, the list would be back to
    // ["ja"].
    EXPECT_EQ(f.standardPreferences().value(u"AppleLanguages"_s), QJsonValue(QJsonArray {u"ko"_s}));

    // Following the system again removes the list instead of emptying it.
    chooseLanguage(menu, VorLocalization::text(u"跟随系统"_s));
    // The earlier object is a copy that still holds AppleLanguages, so the preferences must be
    // read again.
    stored = f.standardPreferences();
    EXPECT_EQ(stored.value(u"VorlaneLanguage"_s), QJsonValue(u"system"_s));
    EXPECT_FALSE(stored.contains(u"AppleLanguages"_s));
    EXPECT_EQ(menu->text(), VorLocalization::text(u"跟随系统"_s));
}

TEST(GeneralSettings, appearanceButtonsShowTheControllersChoiceAndApplyEvenTheSelectedOne) {
    SettingsFixture f;
    // Set before the page is shown, so that the dark button is the selected one from the start.
    f.port.appearanceValue = AppAppearance::dark;
    f.showActive();
    const auto& buttons = f.view.generalPage()->appearanceButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), title(allAppAppearances[i]));
        EXPECT_EQ(buttons[i]->accessibleName(), title(allAppAppearances[i]));
        // The drawn selection and the button's checked state are tested apart, since either could
        // move without the other.
        EXPECT_EQ(buttons[i]->flatStyle().selected, allAppAppearances[i] == AppAppearance::dark);
        EXPECT_EQ(buttons[i]->isChecked(), allAppAppearances[i] == AppAppearance::dark);
    }
    // Button 2 is dark, already selected, and its click must still reach the controller; button 0
    // then moves the selection to system.
    click(buttons[2]);
    click(buttons[0]);
    EXPECT_EQ(*f.log, (QStringList {u"setAppearance dark"_s, u"setAppearance system"_s}));
    EXPECT_TRUE(buttons[0]->flatStyle().selected);
    EXPECT_FALSE(buttons[2]->flatStyle().selected);
    EXPECT_FALSE(buttons[2]->isChecked());
}

TEST(GeneralSettings, autoCollapseSwitchIsTheInverseOfCountdownDisabled) {
    for (const bool disabled : {true, false}) {
        SettingsFixture f;
        f.port.countdownDisabledValue = disabled;
        f.showActive();
        ToggleSwitch* toggle = f.view.generalPage()->countdownSwitch();
        EXPECT_EQ(toggle->isChecked(), !disabled);
        EXPECT_EQ(toggle->accessibleName(), VorLocalization::text(u"闲置 5 分钟后收起"_s));
        click(toggle);
        // With disabled true the switch starts off; the click turns it on and logs
        // "setCountdownDisabled false". With disabled false it goes the other way.
        EXPECT_EQ(*f.log, QStringList {u"setCountdownDisabled "_s + (disabled ? u"false"_s : u"true"_s)});
        EXPECT_EQ(toggle->isChecked(), disabled);
    }
}

TEST(GeneralSettings, loginSwitchIsDisabledWhileAChangeRunsAndShowsWhatTheItemReadsBack) {
    SettingsFixture f;
    f.showActive();
    ToggleSwitch* toggle = f.view.generalPage()->loginSwitch();
    EXPECT_EQ(toggle->accessibleName(), VorLocalization::text(u"登录时启动"_s));
    EXPECT_FALSE(toggle->isChecked());

    click(toggle);
    // Checked straight after the click, before waitUntil lets the change finish.
    EXPECT_FALSE(toggle->isEnabled()) << "a second flip cannot start another change";
    EXPECT_FALSE(toggle->isChecked()) << "the switch waits for what the item reads back";
    ASSERT_TRUE(waitUntil([&] { return toggle->isEnabled(); }));
    EXPECT_TRUE(toggle->isChecked());
    // The filter matches substrings, so an "unregister" entry would be listed too and fail the
    // comparison.
    EXPECT_EQ(f.log->filter(u"register"_s), QStringList {u"register"_s}) << "one change, and only the one asked for";

    // A failed change snaps back and says why under the row.
    f.item->failure = u"Read-only file system"_s;
    // The switch is on by now, so this click asks to turn it off, and the failure must leave it
    // on.
    click(toggle);
    ASSERT_TRUE(waitUntil([&] { return toggle->isEnabled(); }));
    EXPECT_TRUE(toggle->isChecked());
    SettingsBlocks::Warning* warning = f.view.generalPage()->loginWarning();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), AppLocalization::text(u"loginFailure"_s, {u"Read-only file system"_s}));
}

TEST(GeneralSettings, approvalNoteAndItsButtonComeBeforeTheWarningAndShowOnlyWhileTheyHold) {
    SettingsFixture f;
    f.showActive();
    GeneralSettingsPage* page = f.view.generalPage();
    // A child of a hidden window is never visible, so these checks mean something only after
    // showActive().
    EXPECT_FALSE(page->approvalNote()->isVisible());
    EXPECT_FALSE(page->approvalButton()->isVisible());
    EXPECT_FALSE(page->loginWarning()->isVisible());

    // The desktop holds the item for approval, and the change failed.
    f.item->afterRegister = LoginItem::Status::requiresApproval;
    f.item->failure = u"denied"_s;
    f.item->current = LoginItem::Status::requiresApproval;
    // One click brings up both states: the status read back calls for the note and its button, the
    // failure for the warning. All three must show together for their order to be compared.
    click(page->loginSwitch());
    ASSERT_TRUE(waitUntil([&] { return page->loginSwitch()->isEnabled(); }));
    EXPECT_TRUE(page->loginSwitch()->isChecked()) << "the switch is on while approval is pending";
    ASSERT_TRUE(page->approvalNote()->isVisible());
    ASSERT_TRUE(page->approvalButton()->isVisible());
    ASSERT_TRUE(page->loginWarning()->isVisible());
    EXPECT_EQ(page->approvalNote()->text(), AppLocalization::text(u"loginApproval"_s));
    EXPECT_EQ(page->approvalButton()->text(), AppLocalization::text(u"openLoginSettings"_s));
    // Positions are mapped to the page because y() is relative to each widget's own parent. A
    // smaller value lies higher up.
    const auto top = [page](QWidget* widget) { return widget->mapTo(page, QPoint(0, 0)).y(); };
    EXPECT_LT(top(page->approvalNote()), top(page->approvalButton()));
    EXPECT_LT(top(page->approvalButton()), top(page->loginWarning()));

    // Cleared so that the exact comparison below sees only what the approval button does.
    f.log->clear();
    click(page->approvalButton());
    EXPECT_EQ(*f.log, QStringList {u"openSystemSettings"_s});
}
