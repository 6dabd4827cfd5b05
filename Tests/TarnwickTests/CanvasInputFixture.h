/*
 * Sets up a shown canvas with settings and a document, and turns short calls into the Qt events a
 * user would cause. Events are sent synchronously, so a test can check marks, selection and undo
 * steps as soon as a call returns. The document can be replaced or edited between gestures while
 * canvas and settings stay the same.
 */
#pragma once

#include "Canvas/AnnotationCanvasView.h"
#include "Canvas/CanvasSettings.h"

#include "DocumentFixtures.h"

#include "Document/ImageDocument.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

// A real canvas 300 × 200 points showing a 200 × 100 image at scale 1 from
// (50, 50), driven by synthesized pointer and key events. A source pixel
// (x, y) is the view point (50 + x, 50 + y).
class CanvasInputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        canvas.resize(300, 200);
        canvas.setSettings(&settings);
        canvas.show();
        // Lets the events caused by showing the widget run first, before the image rectangle is
        // set by hand.
        QCoreApplication::processEvents();
        show(DocumentFixtures::asset(200, 100), QRectF(50, 50, 200, 100));
    }

    void show(const ImageAsset& asset, const QRectF& imageRect)
    {
        document = DocumentFixtures::document(clock, asset);
        canvas.setDocument(document);
        canvas.setImageRect(imageRect);
    }

    void edit(const std::function<void(EditState&)>& change)
    {
        // Works on a copy and hands it over whole, so the document sees one change however much
        // the callback alters.
        EditState state = document->state();
        change(state);
        document->change(state);
    }

    Mark add(ShapeKind kind, const QRectF& rect)
    {
        // Pure red with a line width of 4, which hit tests near an arrow have to count in.
        Mark mark(QUuid::createUuid(), kind, rect, 1, 0, 0, 4);
        if (kind == ShapeKind::arrow)
            mark.setArrow(rect.topLeft(), rect.bottomRight());
        edit([&](EditState& state) { state.marks.append(mark); });
        return mark;
    }

    static QPoint view(double x, double y) { return QPoint(int(50 + x), int(50 + y)); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), QPointF(canvas.mapToGlobal(at)), button, held, modifiers);
        QCoreApplication::sendEvent(&canvas, &event);
    }

    // Press at the first point, move through the others, release at the last.
    void drag(std::vector<QPoint> points, Qt::KeyboardModifiers modifiers = {})
    {
        // Needs at least one point, as front() on an empty vector is undefined. A single point
        // gives a press and a release with no move between.
        mouse(QEvent::MouseButtonPress, points.front(), Qt::LeftButton, modifiers);
        for (size_t index = 1; index < points.size(); ++index)
            mouse(QEvent::MouseMove, points[index], Qt::LeftButton, modifiers);
        mouse(QEvent::MouseButtonRelease, points.back(), Qt::NoButton, modifiers);
    }

    void click(QPoint at) { drag({at}); }

    // Whether the canvas took the key.
    bool key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        // Key events start out accepted, so without this the result would be true even if nobody
        // handled the key.
        event.ignore();
        QCoreApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    bool key(int code, Qt::KeyboardModifiers modifiers = {}) { return key(&canvas, code, modifiers); }

    bool overridesShortcut(int code, Qt::KeyboardModifiers modifiers = {})
    {
        // Qt sends this event before it matches shortcuts; accepting it makes the key arrive as an
        // ordinary key press instead.
        QKeyEvent event(QEvent::ShortcutOverride, code, modifiers);
        event.ignore();
        QCoreApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }

    // Refers into the current document, so do not keep the reference across a call to show(),
    // which replaces that document.
    const QList<Mark>& marks() const { return document->state().marks; }
    size_t undoSteps() const { return document->undoStates().size(); }

    DocumentFixtures::HandClock clock;
    // Declared before the canvas, which holds its address, so that it is destroyed after the
    // canvas.
    CanvasSettings settings;
    AnnotationCanvasView canvas;
    std::shared_ptr<ImageDocument> document;
};
