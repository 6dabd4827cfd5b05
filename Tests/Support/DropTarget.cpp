// Another program to drop into, for the tests that drive real windows:
//
//     DropTarget X Y WIDTH HEIGHT [unfinished]
//
// shows a window titled "Drop target" at that geometry and accepts drops that
// offer URLs with the copy action. It writes "ready" once its window is
// shown, "over: X,Y" each time it takes a drag passing over it (it answers the
// source right after), and for each drop the actions the source allows, the action it
// proposed and the one taken, then every dropped URL on a line of its own.
// With "unfinished" it never tells the source that it is done with the drop,
// as a receiver that hangs or is ended while it reads the data.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include <unistd.h>

namespace {

QString actionNames(Qt::DropActions actions) {
    QStringList names;
    if (actions & Qt::CopyAction) {
        names << QStringLiteral("copy");
    }
    if (actions & Qt::MoveAction) {
        names << QStringLiteral("move");
    }
    if (actions & Qt::LinkAction) {
        names << QStringLiteral("link");
    }
    return names.isEmpty() ? QStringLiteral("none") : names.join(u',');
}

// The reading test sees each line as soon as it is written.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DropWindow : public QWidget {
public:
    explicit DropWindow(bool finishes)
        : finishes_(finishes) {
        setWindowTitle(QStringLiteral("Drop target"));
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override { consider(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { consider(event); }

    void dropEvent(QDropEvent* event) override {
        if (!acceptable(event)) {
            say(QStringLiteral("refused: ") + actionNames(event->possibleActions()));
            event->ignore();
            return;
        }
        say(QStringLiteral("possible-actions: ") + actionNames(event->possibleActions()));
        say(QStringLiteral("proposed-action: ") + actionNames(event->proposedAction()));
        event->setDropAction(Qt::CopyAction);
        event->accept();
        say(QStringLiteral("accepted-action: ") + actionNames(event->dropAction()));
        for (const QUrl& url : event->mimeData()->urls()) {
            say(url.toString(QUrl::FullyEncoded));
        }
        // The source hears that the drop is done only once this returns.
        while (!finishes_) {
            ::pause();
        }
    }

private:
    bool finishes_;

    static bool acceptable(const QDropEvent* event) {
        return event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction);
    }

    static void consider(QDragMoveEvent* event) {
        if (acceptable(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
            const QPoint at = event->position().toPoint();
            say(QStringLiteral("over: %1,%2").arg(at.x()).arg(at.y()));
        } else {
            event->ignore();
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const bool finishes = arguments.last() != QStringLiteral("unfinished");
    QList<int> numbers;
    for (qsizetype i = 1; i < arguments.size() - (finishes ? 0 : 1); ++i) {
        bool ok = false;
        numbers << arguments[i].toInt(&ok);
        if (!ok) {
            numbers.clear();
            break;
        }
    }
    if (numbers.size() != 4 || numbers[2] <= 0 || numbers[3] <= 0) {
        std::fputs("usage: DropTarget X Y WIDTH HEIGHT [unfinished]\n", stderr);
        return 2;
    }
    DropWindow window(finishes);
    window.setGeometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    window.show();
    say(QStringLiteral("ready"));
    return application.exec();
}
