#include "Widgets/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

int QtDialogs::alert(const Alert& alert) {
    QMessageBox box;
    box.setWindowTitle(alert.title);
    box.setText(alert.message.isEmpty() ? alert.title : alert.message);
    box.setInformativeText(alert.informativeText);
    QList<QAbstractButton*> buttons;
    for (const QString& title : alert.buttons) {
        buttons.append(box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    }
    box.activateWindow();
    box.raise();
    box.exec();
    return static_cast<int>(buttons.indexOf(box.clickedButton()));
}
