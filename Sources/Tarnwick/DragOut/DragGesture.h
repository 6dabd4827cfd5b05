#pragma once

#include <QList>
#include <QPointF>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

struct DragSurface;

// Tells a click from a drag for one press and decides which files a drag
// offers. It knows no widget: the view feeds it positions and acts on what
// it answers.
class DragGesture {
public:
    enum class State {
        idle,     // no press is tracked
        pressed,  // a press that has not become a drag
        dragging, // a drag of activeURLs() is under way
        ended,    // the press's drag is over; movements do nothing until the next press
    };

    // A movement must go strictly further than this, in a straight line from
    // the press point, to start a drag.
    static constexpr qreal threshold = 4.0;

    struct Movement {
        QList<QUrl> files;                // what the starting drag offers; empty: no drag starts
        QList<std::exception_ptr> errors; // for the owner to report, in order
    };

    void press(QPointF point);

    // A movement with the button held. Beyond the threshold the file list is
    // taken from the surface and each file is checked: a file gone from disk
    // or refused by validateURL is left out and its error returned. When no
    // file is left, or the list could not be prepared, the press ends, so a
    // failure is reported once and not at every further movement. An empty
    // list leaves the press as it is, without a report.
    Movement move(QPointF point, const DragSurface& surface);

    // The release of the press: true when it was a click, that is a press
    // still tracked that did not become a drag.
    bool release();

    // The drag has ended, whatever its outcome.
    void finishDrag();

    State state() const;
    std::optional<QPointF> pressPoint() const { return down_; }
    const QList<QUrl>& activeURLs() const { return active_; }

    // Whether the surface names a file without preparing one, and how many.
    static bool hasFile(const DragSurface& surface);
    static qsizetype fileCount(const DragSurface& surface);

    // The list a drag takes: prepareURLs when set (final even when empty),
    // else urls when not empty, else url. Lets prepareURLs's error through.
    static QList<QUrl> files(const DragSurface& surface);

    // The absolute file URL to offer for `url`; throws FileError when it is
    // not a local file that exists now, and whatever `validate` throws.
    static QUrl checkedFile(const QUrl& url, const std::function<void(const QUrl&)>& validate);

private:
    std::optional<QPointF> down_;
    bool dragged_ = false;
    QList<QUrl> active_;
};
