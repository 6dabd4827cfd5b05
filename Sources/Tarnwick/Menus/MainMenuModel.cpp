/*
 * Builds the four top menus as nested plain values, without touching a widget. One local helper
 * makes each entry that can be chosen and asks the controller whether its command is valid for the
 * focused object. The result is a snapshot: nothing in it follows later changes, so the caller has
 * to make it again when the state or the focus moves.
 */
#include "Menus/MainMenuModel.h"

#include "App/AppController.h"
#include "Appearance/AppLocalization.h"
#include "Localization/VorLocalization.h"

using namespace Qt::StringLiterals;

namespace MainMenuModel {

std::vector<MenuItem> make(const AppController& app, const QObject* firstResponder) {
    // Entries that run a command go through here. A separator or submenu made directly keeps the
    // default enabled state, so a menu still opens when all its entries are disabled. Leaving out
    // the shortcut gives an empty key sequence.
    const auto item = [&](const QString& text, MenuCommand command, const QKeySequence& shortcut = {}) {
        MenuItem made = MenuItem::action(text, command, shortcut);
        made.enabled = app.validateMenuCommand(command, firstResponder);
        return made;
    };
    // Passing Qt::Key_S gives Ctrl+S here and Ctrl+Shift+S from the helper below, which is how
    // saving and saving under another name share a letter.
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };

    // A menu bar on Linux has no untitled application menu: it carries the application's name.
    MenuItem application = MenuItem::submenu(
        VorLocalization::text(u"Vorlane"_s),
        {
            item(VorLocalization::text(u"关于 Vorlane"_s), MenuCommand::about),
            MenuItem::separator(),
            item(AppLocalization::text(u"settingsMenu"_s), MenuCommand::showSettings, ctrl(Qt::Key_Comma)),
            MenuItem::separator(),
            item(VorLocalization::text(u"隐藏泡泡／重新显示"_s), MenuCommand::toggleCards, ctrl(Qt::Key_H)),
            item(VorLocalization::text(u"退出 Vorlane"_s), MenuCommand::quit, ctrl(Qt::Key_Q)),
        });

    // VorLocalization is asked with the Chinese wording itself, AppLocalization with a short
    // identifier, so the two calls cannot be swapped for the same text.
    MenuItem file = MenuItem::submenu(
        VorLocalization::text(u"文件"_s),
        {
            item(VorLocalization::text(u"打开图片…"_s), MenuCommand::openPanel, ctrl(Qt::Key_O)),
            item(VorLocalization::text(u"批量处理…"_s), MenuCommand::showBatchPanel, ctrl(Qt::Key_B)),
            item(AppLocalization::text(u"systemCapture"_s), MenuCommand::showScreenshotOptions),
            MenuItem::separator(),
            item(VorLocalization::text(u"保存"_s), MenuCommand::saveCurrent, ctrl(Qt::Key_S)),
            item(VorLocalization::text(u"关闭当前图片"_s), MenuCommand::closeCurrentEditorDocument, ctrl(Qt::Key_W)),
            item(VorLocalization::text(u"另存为…"_s), MenuCommand::saveAsCurrent, ctrlShift(Qt::Key_S)),
        });

    // Ctrl+C belongs to the plain copy command, so copying the current image is a command of its
    // own without a key.
    MenuItem edit = MenuItem::submenu(
        VorLocalization::text(u"编辑"_s),
        {
            item(VorLocalization::text(u"撤销"_s), MenuCommand::undoCurrent, ctrl(Qt::Key_Z)),
            item(VorLocalization::text(u"重做"_s), MenuCommand::redoCurrent, ctrlShift(Qt::Key_Z)),
            MenuItem::separator(),
            item(VorLocalization::text(u"剪切"_s), MenuCommand::cut, ctrl(Qt::Key_X)),
            item(VorLocalization::text(u"复制"_s), MenuCommand::copy, ctrl(Qt::Key_C)),
            item(VorLocalization::text(u"粘贴"_s), MenuCommand::paste, ctrl(Qt::Key_V)),
            item(VorLocalization::text(u"全选"_s), MenuCommand::selectAll, ctrl(Qt::Key_A)),
            item(VorLocalization::text(u"复制当前图片"_s), MenuCommand::copyCurrent),
        });

    MenuItem help = MenuItem::submenu(AppLocalization::text(u"help"_s),
                                      {
                                          item(AppLocalization::text(u"tutorial"_s), MenuCommand::openTutorial),
                                          item(AppLocalization::text(u"webTutorial"_s), MenuCommand::openWebCaptureGuide),
                                          MenuItem::separator(),
                                          item(AppLocalization::text(u"receiveRecent"_s), MenuCommand::receiveRecentScreenshots),
                                      });

    // The four submenus look alike to MenuView: same kind, no command, null subject. It therefore
    // pairs them with the bar's menus by position, and a menu added in front would take over the
    // first widget, with the texts and contents moving along by one.
    return {std::move(application), std::move(file), std::move(edit), std::move(help)};
}

}  // namespace MainMenuModel
