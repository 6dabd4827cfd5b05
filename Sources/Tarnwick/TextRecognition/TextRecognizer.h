#pragma once

#include <QStringList>

class QImage;
class TextRecognitionRequest;

// The engine that reads text from pixels. Implementations keep nothing of a
// job after it (loaded language data at most), so one can serve jobs on
// several threads at once.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;

    // The language codes the engine has data for; throws when they cannot be listed.
    virtual QStringList supportedLanguages() const = 0;
    // Reads the image with the request's languages into its results, on the
    // calling thread. Throws CancellationError once the request is
    // cancelled, and any other exception when the engine fails.
    virtual void perform(const QImage& image, TextRecognitionRequest& request) const = 0;
};
