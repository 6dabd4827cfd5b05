#pragma once

class ImageDocument;

// The one text recognition allowed to run, as the controller sees it.
class TextRecognitionPort {
public:
    virtual ~TextRecognitionPort() = default;

    // The image being recognised; null when it is gone or none is bound.
    virtual ImageDocument* document() const = 0;
    virtual void cancel(bool clearPresentation) = 0;
};
