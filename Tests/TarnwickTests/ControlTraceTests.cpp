/*
 * Builds a small window and compares the text ControlTrace::describe gives for it, byte for byte,
 * with lines put together from the live widgets. A line holds a name, 1 or 0 for enabled, and a
 * frame in screen coordinates, parted by tabs. A hidden window yields no text.
 */
#include "Widgets/ControlTrace.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ControlTrace, listsTheShownNamedControlsWithTheirScreenFramesAndWhetherTheyWork) {
    QWidget window;
    window.setWindowTitle(u"Vorlane"_s);
    window.setGeometry(200, 150, 300, 200);
    auto* column = new QVBoxLayout(&window);
    auto* process = new QPushButton(u"Process"_s, &window);
    process->setAccessibleName(u"处理 2 张"_s);
    auto* save = new QPushButton(u"Save"_s, &window);
    // A tab inside the name would pass for a field separator, so a space is expected in its place.
    save->setAccessibleName(u"另存到\t文件夹…"_s);
    save->setEnabled(false);
    auto* hidden = new QCheckBox(&window);
    hidden->setAccessibleName(u"hidden"_s);
    hidden->hide();
    // It has a caption but no accessible name, which keeps it out of the expected text.
    auto* unnamed = new QPushButton(u"unnamed"_s, &window);
    for (QWidget* widget : {static_cast<QWidget*>(process), static_cast<QWidget*>(save),
                            static_cast<QWidget*>(hidden), static_cast<QWidget*>(unnamed)}) {
        column->addWidget(widget);
    }
    window.show();
    QApplication::processEvents();

    const auto frame = [](QWidget* widget) {
        const QPoint at = widget->mapToGlobal(QPoint(0, 0));
        return QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()) + ' '
            + QByteArray::number(widget->width()) + ' ' + QByteArray::number(widget->height());
    };
    // The position is read back because the platform may place the window elsewhere.
    const QByteArray expected = "Tarnwick window: Vorlane\t1\t" + QByteArray::number(window.geometry().x()) + ' '
        + QByteArray::number(window.geometry().y()) + " 300 200\n" + "Tarnwick control: 处理 2 张\t1\t" + frame(process) + '\n'
        + "Tarnwick control: 另存到 文件夹…\t0\t" + frame(save) + '\n';
    EXPECT_EQ(ControlTrace::describe({&window}).toStdString(), expected.toStdString());

    window.hide();
    EXPECT_TRUE(ControlTrace::describe({&window}).isEmpty());
}
