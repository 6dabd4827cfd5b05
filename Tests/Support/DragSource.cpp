// Another program to drag files from, for the tests that drive real windows:
//
//     DragSource X Y WIDTH HEIGHT FILE...
//
// shows a window titled "Drag source" at that geometry; a press inside it
// followed by a move of more than a few pixels drags the files' URLs
// (text/uri-list) offering the copy action only. It writes "ready" once its
// window is shown, "dragging" when a drag begins, "target takes: copy" (or
// "none") when the target's answer changes, and when a drag ends the action
// the target took.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

// The reading test sees each line as soon as it is written.
void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DragWindow : public QWidget {
public:
    explicit DragWindow(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("Drag source"));
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { pressedAt_ = event->position().toPoint(); }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) || dragging_ ||
            (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        dragging_ = true;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(urls_);
        drag->setMimeData(data);
        QObject::connect(drag, &QDrag::actionChanged, [](Qt::DropAction action) {
            say(action == Qt::CopyAction ? QStringLiteral("target takes: copy") : QStringLiteral("target takes: none"));
        });
        say(QStringLiteral("dragging"));
        const Qt::DropAction taken = drag->exec(Qt::CopyAction, Qt::CopyAction);
        say(taken == Qt::CopyAction ? QStringLiteral("taken: copy") : QStringLiteral("taken: none"));
        dragging_ = false;
    }

private:
    QList<QUrl> urls_;
    QPoint pressedAt_;
    bool dragging_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    QList<int> numbers;
    for (qsizetype i = 1; i < arguments.size() && i <= 4; ++i) {
        bool ok = false;
        numbers << arguments[i].toInt(&ok);
        if (!ok) {
            numbers.clear();
            break;
        }
    }
    QList<QUrl> urls;
    for (qsizetype i = 5; i < arguments.size(); ++i) {
        urls << QUrl::fromLocalFile(arguments[i]);
    }
    if (numbers.size() != 4 || numbers[2] <= 0 || numbers[3] <= 0 || urls.isEmpty()) {
        std::fputs("usage: DragSource X Y WIDTH HEIGHT FILE...\n", stderr);
        return 2;
    }
    DragWindow window(urls);
    window.setGeometry(numbers[0], numbers[1], numbers[2], numbers[3]);
    window.show();
    say(QStringLiteral("ready"));
    return application.exec();
}
