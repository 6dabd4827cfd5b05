// Another program for the tests that drive real windows: it reads the
// clipboard of the display as any other program would.
//
//     ClipboardProbe OUTPUT
//
// writes the clipboard's image/png data to OUTPUT and exits with 0, or with
// 1 when the clipboard offers no PNG.

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        return 1;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(QStringLiteral("image/png"))) {
        return 1;
    }
    QFile output(arguments[1]);
    return output.open(QIODevice::WriteOnly) && output.write(data->data(QStringLiteral("image/png"))) > 0 ? 0 : 1;
}
