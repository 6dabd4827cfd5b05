// Another program for the tests that drive real windows: it looks at the
// screen as a user would see it.
//
//     ScreenGrab OUTPUT.png X Y WIDTH HEIGHT
//
// saves that part of the screen of $DISPLAY as a PNG and exits with 0, or
// with 1 when it could not.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 6) {
        return 1;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return 1;
    }
    const QPixmap grabbed = screen->grabWindow(0, arguments[2].toInt(), arguments[3].toInt(), arguments[4].toInt(),
                                               arguments[5].toInt());
    return !grabbed.isNull() && grabbed.save(arguments[1], "PNG") ? 0 : 1;
}
