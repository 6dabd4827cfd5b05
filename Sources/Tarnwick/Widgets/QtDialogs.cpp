#include "Widgets/QtDialogs.h"

#include "Widgets/InterfaceLocaleFileModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

using namespace Qt::StringLiterals;

QList<QAbstractButton*> QtDialogs::fill(QMessageBox& box, const Alert& alert) {
    box.setWindowTitle(alert.title);
    box.setText(alert.message.isEmpty() ? alert.title : alert.message);
    box.setInformativeText(alert.informativeText);
    // What an alert says can be copied, an address or a path above all.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (auto* explanation = box.findChild<QLabel*>(u"qt_msgbox_informativelabel"_s)) {
        explanation->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Qt sizes the box by its first line; a long explanation under a short
        // one would otherwise be squeezed into a column a few words wide.
        const QFontMetrics metrics(explanation->font());
        int widest = 0;
        for (const QString& line : alert.informativeText.split(u'\n')) {
            widest = std::max(widest, metrics.horizontalAdvance(line) + 1);
        }
        explanation->setMinimumWidth(std::min(widest, explanationWidth));
    }
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons) {
        buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    }
    if (buttons.size() > 1) {
        // Escape is the last button (the cancel of a question); Qt finds no
        // escape button by itself among several of the same role.
        box.setEscapeButton(buttons.last());
    }
    return buttons;
}

int QtDialogs::alert(const Alert& alert) {
    QMessageBox box;
    const QList<QAbstractButton*> buttons = fill(box, alert);
    box.activateWindow();
    box.raise();
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}

void QtDialogs::speakInterfaceLanguage(QFileDialog& dialog) {
    // Only Qt's own panel takes a model; a desktop's panel speaks the desktop's language.
    dialog.setProxyModel(new InterfaceLocaleFileModel(&dialog));
}

QString QtDialogs::openFilter(const QStringList& mimeTypes) {
    // One filter for all the kinds together, so every allowed file shows at once.
    // The type names follow the default locale, the interface language's.
    QStringList names;
    QStringList patterns;
    const QMimeDatabase database;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        if (type.isValid()) {
            names.append(type.comment());
            patterns.append(type.globPatterns());
        }
    }
    if (patterns.isEmpty()) {
        return {};
    }
    return names.join(QStringLiteral(" / ")) + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

std::optional<QStringList> QtDialogs::openPanel(const OpenPanel& panel) {
    // Over the key window it is a sheet; without one it stands alone.
    QWidget* window = QApplication::activeWindow();
    // Qt's file dialog has no place for a help line; a sentence would not fit its title bar.
    QFileDialog dialog(window && window->isVisible() ? window : nullptr, panel.title, panel.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(panel.multipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    speakInterfaceLanguage(dialog);
    if (const QString filter = openFilter(panel.mimeTypes); !filter.isEmpty()) {
        dialog.setNameFilter(filter);
    }
    dialog.setWindowModality(dialog.parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.activateWindow();
    dialog.raise();
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

std::optional<QUrl> QtDialogs::savePanel(const SavePanel& panel) {
    // A sheet on the window the user works in when one is shown, else a panel of its own.
    QWidget* window = QApplication::activeWindow();
    if (window && (!window->isVisible() || window->isMinimized())) {
        window = nullptr;
    }
    QFileDialog dialog(window, panel.title);
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, !panel.canCreateFolders);
    speakInterfaceLanguage(dialog);
    dialog.setNameFilter(panel.jpeg ? QStringLiteral("JPEG (*.jpg *.jpeg)") : QStringLiteral("PNG (*.png)"));
    dialog.setDefaultSuffix(panel.jpeg ? QStringLiteral("jpg") : QStringLiteral("png"));
    if (!panel.directory.isEmpty()) {
        dialog.setDirectory(panel.directory);
    }
    dialog.selectFile(panel.proposedName);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedUrls().constFirst();
}

std::optional<DialogPort::FolderChoice> QtDialogs::folderPanel(const FolderPanel& panel) {
    QWidget* window = QApplication::activeWindow();
    if (window && (!window->isVisible() || window->isMinimized())) {
        window = nullptr;
    }
    QFileDialog dialog(window, panel.title.isEmpty() ? panel.message : panel.title, panel.directory);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    speakInterfaceLanguage(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QCheckBox* checkbox = nullptr;
    if (!panel.checkboxTitle.isEmpty()) {
        // Qt's own panel: the desktop's native one takes no check box.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        checkbox = new QCheckBox(panel.checkboxTitle, &dialog);
        checkbox->setChecked(panel.checkboxOn);
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            grid->addWidget(checkbox, grid->rowCount(), 0, 1, grid->columnCount());
        } else if (dialog.layout()) {
            dialog.layout()->addWidget(checkbox);
        }
    }
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return FolderChoice {dialog.selectedFiles().constFirst(), checkbox && checkbox->isChecked()};
}
