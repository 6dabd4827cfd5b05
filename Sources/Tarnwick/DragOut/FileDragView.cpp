#include "DragOut/FileDragView.h"

#include "DragOut/DragPicture.h"
#include "DragOut/DragTrace.h"

#include "Localization/VorLocalization.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

FileDragView::FileDragView(QWidget* parent) : QWidget(parent) {
    execDrag = [](QDrag& drag) { return drag.exec(Qt::CopyAction, Qt::CopyAction); };
    setAccessibleName(accessibleNameFor(surface_));
}

void FileDragView::apply(const DragSurface& surface) {
    const bool sameLook = surface.image.cacheKey() == surface_.image.cacheKey() && surface.label == surface_.label &&
                          DragGesture::hasFile(surface) == DragGesture::hasFile(surface_);
    surface_ = surface;
    const QString name = accessibleNameFor(surface_);
    if (accessibleName() != name) {
        setAccessibleName(name);
    }
    if (!sameLook) {
        update();
    }
}

bool FileDragView::dragInProgress() const {
    return gesture_.state() == DragGesture::State::dragging;
}

QString FileDragView::accessibleNameFor(const DragSurface& surface) {
    if (surface.label) {
        return *surface.label;
    }
    return surface.click ? VorLocalization::text(u"文件，可点击打开或拖出"_s)
                         : VorLocalization::text(u"截图，可拖出文件；点击铅笔按钮编辑"_s);
}

void FileDragView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DragPicture::paint(painter, rect(), thumbnail(), surface_.label, DragGesture::hasFile(surface_), palette());
}

const QImage& FileDragView::thumbnail() {
    if (surface_.image.isNull()) {
        thumbnail_ = QImage();
        return surface_.image;
    }
    // Scaled smoothly once per image and size; later paints draw it as it is.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (DragPicture::imageRect(QRectF(rect()), surface_.image.size()).size() * ratio).toSize();
    if (pixels.isEmpty()) {
        return surface_.image;
    }
    if (thumbnailSource_ != surface_.image.cacheKey() || thumbnail_.size() != pixels ||
        thumbnail_.devicePixelRatio() != ratio) {
        thumbnail_ = surface_.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        thumbnail_.setDevicePixelRatio(ratio);
        thumbnailSource_ = surface_.image.cacheKey();
    }
    return thumbnail_;
}

void FileDragView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    gesture_.press(event->position());
    DragTrace::write(u"mouseDown ready=%1 count=%2"_s.arg(DragGesture::hasFile(surface_) ? u"true"_s : u"false"_s)
                         .arg(DragGesture::fileCount(surface_)));
    event->accept();
}

void FileDragView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    event->accept();
    // The callbacks may hand this view a new surface, or take it away.
    const DragSurface surface = surface_;
    const QPointer<FileDragView> self(this);
    const DragGesture::Movement movement = gesture_.move(event->position(), surface);
    for (const std::exception_ptr& error : movement.errors) {
        if (surface.onError) {
            surface.onError(error);
        }
    }
    if (self && !movement.files.isEmpty()) {
        startDrag(movement.files, surface);
    }
}

void FileDragView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (gesture_.release() && surface_.click) {
        const auto click = surface_.click;
        click();
    }
}

void FileDragView::startDrag(const QList<QUrl>& files, const DragSurface& surface) {
    const QPointer<FileDragView> self(this);
    const auto dragChanged = surface.dragChanged;
    const auto exec = execDrag;

    if (dragChanged) {
        dragChanged(true);
    }
    DragTrace::write(u"drag started count=%1"_s.arg(files.size()));

    // Qt's drag object dies with its source: with a source of its own, the
    // view may go away while the drag still runs. The source goes with it,
    // or with the application when the program ends before the receiver
    // has said it is done with the drop.
    QObject* anchor = new QObject(QCoreApplication::instance());
    QDrag* drag = new QDrag(anchor);
    QObject::connect(drag, &QObject::destroyed, anchor, &QObject::deleteLater);
    const QPointer<QDrag> dragObject(drag);
    auto* mime = new QMimeData;
    mime->setUrls(files);
    drag->setMimeData(mime);
    if (self) {
        const DragPicture::Picture picture =
            DragPicture::forDrag(size(), devicePixelRatioF(), surface.image, files);
        drag->setPixmap(picture.pixmap);
        drag->setHotSpot(gesture_.pressPoint().value_or(QPointF()).toPoint() + picture.viewOrigin);
    }

    const Qt::DropAction action = self && exec ? exec(*drag) : Qt::IgnoreAction;
    // Once run, Qt disposes of the drag object itself, after the receiver
    // has read the data, which on X11 comes after exec returns. A drag that
    // never ran still offers no action and is ours to dispose of.
    if (dragObject && dragObject->supportedActions() == Qt::IgnoreAction) {
        dragObject->deleteLater();
    }

    if (self) {
        gesture_.finishDrag();
    }
    // Told even when the view has gone, so the owner never stays in a drag.
    if (dragChanged) {
        dragChanged(false);
    }
    DragTrace::write(u"drag ended operation=%1"_s.arg(action == Qt::CopyAction ? 1 : 0));
    if (self) {
        emit dragEnded();
    }
}
