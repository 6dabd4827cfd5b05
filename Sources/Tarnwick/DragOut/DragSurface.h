#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

// What a view that can be dragged out as files shows and does; its owner
// hands a fresh one over at each redraw.
struct DragSurface {
    std::optional<QUrl> url;                        // the one file, used when `urls` is empty
    QList<QUrl> urls;                               // several files; wins over `url` when not empty
    QImage image;                                   // null: none
    std::optional<QString> label;                   // shown when there is no image; also the accessible name
    std::function<void()> click;                    // a press that did not become a drag
    std::function<QList<QUrl>()> prepareURLs;       // may throw; result final even when empty
    std::function<void(const QUrl&)> validateURL;   // may throw; refuses that file
    std::function<void(std::exception_ptr)> onError;
    std::function<void(bool)> dragChanged;
};
