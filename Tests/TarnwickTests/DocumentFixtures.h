#pragma once

#include "Document/ContinuousClock.h"
#include "Document/ImageDocument.h"
#include "Image/ImageAsset.h"
#include "Models/EditState.h"
#include "Models/Origin.h"

#include <memory>

// Documents and their parts made in memory, with no file behind them.
namespace DocumentFixtures {

// An asset of width × height whose preview is a quarter of its size, with a
// different colour in each quadrant so crops and turns show in the preview.
ImageAsset asset(int width = 256, int height = 192, ImageFormat format = ImageFormat::png);

// A countdown clock that moves only when the test moves it. Copies share one time.
class HandClock {
public:
    explicit HandClock(double start = 1000) : now_(std::make_shared<double>(start)) {}

    double now() const { return *now_; }
    void set(double seconds) { *now_ = seconds; }
    void advance(double seconds) { *now_ += seconds; }
    ContinuousClockFunction function() const
    {
        return [now = now_] { return *now; };
    }

private:
    std::shared_ptr<double> now_;
};

// A new document of `asset` named "截屏.png" without a file of its own, on the given clock.
std::shared_ptr<ImageDocument> document(const HandClock& clock, const ImageAsset& asset = DocumentFixtures::asset(),
                                        bool requiresInitialSave = false, Origin origin = Origin::screenshot);

// The asset's initial edit with another output width, a cheap way to get distinct edits.
EditState editWithWidth(const ImageAsset& asset, int outputWidth);

// The document's edit saved in another format.
EditState withFormat(const ImageDocument& document, ImageFormat format);

}  // namespace DocumentFixtures
