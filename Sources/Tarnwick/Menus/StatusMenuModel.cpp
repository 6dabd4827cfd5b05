/*
 * Builds the tray menu as one list, with submenus for open images, recordings and help. Images,
 * recordings and the error add an entry only when there is one to show; the rest is there on each
 * call. Commands are not validated here, so they stay enabled.
 */
#include "Menus/StatusMenuModel.h"

#include "App/AppController.h"
#include "Appearance/AppLocalization.h"
#include "Document/ImageDocument.h"
#include "Document/VideoDocument.h"
#include "Localization/VorLocalization.h"
#include "Ports/CardsPort.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace StatusMenuModel {

namespace {

// "<status>  <name>": two spaces between them.
MenuItem entry(const QString& status, const QString& name, MenuCommand command, const QUuid& subject) {
    MenuItem item = MenuItem::action(status % u"  "_s % name, command);
    // Entries of one list share a command, so the id tells the callback which one was chosen.
    // MenuView also matches by it: a new status changes the text of the kept entry.
    item.subject = subject;
    return item;
}

}  // namespace

std::vector<MenuItem> make(AppController& app) {
    // Both captions of the cards entry carry the same command, so MenuView keeps the entry and
    // changes only its text.
    std::vector<MenuItem> menu {
        MenuItem::action(AppLocalization::text(u"openImage"_s), MenuCommand::openPanel),
        MenuItem::action(AppLocalization::text(u"batch"_s), MenuCommand::showBatchPanel),
        MenuItem::action(AppLocalization::text(u"systemCapture"_s), MenuCommand::showScreenshotOptions),
        MenuItem::separator(),
        MenuItem::action(AppLocalization::text(app.overlays().hidden() ? u"showCards"_s : u"hideCards"_s),
                         MenuCommand::toggleCards),
    };

    // Room for every entry below: growing would copy the list of images.
    menu.reserve(menu.size() + 16);
    // At most ten entries follow the five above, within the 16 reserved; raise that number if many
    // more are added.
    if (!app.documents.empty()) {
        std::vector<MenuItem> images;
        images.reserve(app.documents.size());
        for (const auto& document : app.documents) {
            images.push_back(entry(document->status(), document->name(), MenuCommand::selectMenuDocument, document->id()));
        }
        menu.push_back(MenuItem::submenu(
            AppLocalization::text(u"currentImages"_s, {qint64(app.documents.size())}), std::move(images)));
    }
    if (!app.videos.empty()) {
        std::vector<MenuItem> recordings;
        for (const auto& video : app.videos) {
            recordings.push_back(entry(video->durationText(), video->name(), MenuCommand::openMenuVideo, video->id()));
        }
        // Submenus have no command or subject to tell them apart. When the last image closes,
        // MenuView reuses the images' submenu for the recordings and brings its contents in step.
        menu.push_back(MenuItem::submenu(
            VorLocalization::text(u"当前录屏（%1$@）"_s, {QString::number(app.videos.size())}), std::move(recordings)));
    }

    menu.push_back(MenuItem::separator());
    // Status lines are disabled and carry no command, so MenuView tells these two apart by their
    // order alone.
    menu.push_back(MenuItem::line(app.receiving().inboxStatus));
    menu.push_back(MenuItem::line(app.receiving().videoInboxStatus));
    menu.push_back(MenuItem::action(AppLocalization::text(u"settingsMenu"_s), MenuCommand::showSettings));
    menu.push_back(MenuItem::submenu(
        AppLocalization::text(u"help"_s),
        {
            MenuItem::action(AppLocalization::text(u"tutorial"_s), MenuCommand::openTutorial),
            MenuItem::action(AppLocalization::text(u"webTutorial"_s), MenuCommand::openWebCaptureGuide),
            MenuItem::action(AppLocalization::text(u"receiveRecent"_s), MenuCommand::receiveRecentScreenshots),
            MenuItem::separator(),
            MenuItem::action(AppLocalization::text(u"about"_s), MenuCommand::about),
        }));
    // The message is copied into the item, so a later error shows only once the model is made
    // again.
    if (app.errorMessage) {
        menu.push_back(MenuItem::line(*app.errorMessage));
    }
    menu.push_back(MenuItem::separator());
    menu.push_back(MenuItem::action(AppLocalization::text(u"quit"_s), MenuCommand::quit));
    return menu;
}

}  // namespace StatusMenuModel
