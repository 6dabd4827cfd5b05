#pragma once

#include "App/SettingsPage.h"
#include "Platform/PreferenceStore.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class AppController;
class AppSettingsModel;
class CaptureSettingsPage;
class GeneralSettingsPage;
class LinkButton;
class LoginItem;
class LoginItemSettings;
class QScrollArea;
class SettingsPageButton;
class SettingsPort;
class ThemedLabel;

// The whole settings window: the sidebar with a button per page and the
// help links, a hairline, and the page area that scrolls. It reads the
// login item and checks both receiving sources again whenever it shows
// and whenever the application becomes active.
class AppSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit AppSettingsView(AppController& app, QWidget* parent = nullptr);
    // The settings of `port`, the login item `item` (the desktop's autostart
    // entry when empty) and the language choice in `languages`.
    AppSettingsView(SettingsPort& port, std::shared_ptr<LoginItem> item, PreferenceStore languages,
                    QWidget* parent = nullptr);
    ~AppSettingsView() override;

    AppSettingsModel& model() { return *model_; }
    LoginItemSettings& login() { return *login_; }
    const std::vector<SettingsPageButton*>& pageButtons() const { return pageButtons_; }
    const std::vector<LinkButton*>& helpLinks() const { return links_; }
    QWidget* sidebar() const { return sidebar_; }
    QScrollArea* pageArea() const { return pageArea_; }
    ThemedLabel* header() const { return header_; }
    SettingsPage shownPage() const { return shown_; }
    // The page that shows now; the other is null.
    GeneralSettingsPage* generalPage() const { return general_; }
    CaptureSettingsPage* capturePage() const { return capture_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void present();
    void showPage(SettingsPage page);
    LinkButton* helpLink(const QString& title, const std::function<void()>& action);

    SettingsPort* port_;
    LoginItemSettings* login_;
    AppSettingsModel* model_;
    QWidget* sidebar_ = nullptr;
    std::vector<SettingsPageButton*> pageButtons_;
    std::vector<LinkButton*> links_;
    QScrollArea* pageArea_ = nullptr;
    ThemedLabel* header_ = nullptr;
    SettingsPage shown_ = SettingsPage::general;
    GeneralSettingsPage* general_ = nullptr;
    CaptureSettingsPage* capture_ = nullptr;
};

// A page's title: the general page's from the application's string table,
// the capture page's a text of its own.
QString settingsPageTitle(SettingsPage page);
