#pragma once

#include "Canvas/AnnotationCanvasView.h"

#include <memory>

class CanvasSettings;
class ImageDocument;

// What the editor hands the canvas on every change: the image shown, the
// editor's canvas settings and the drop handler.
struct AnnotationCanvas {
    std::shared_ptr<ImageDocument> document;
    CanvasSettings* settings = nullptr;
    AnnotationCanvasView::DropHandler receive;
};
