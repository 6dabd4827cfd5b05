#pragma once

// Notices, on the current thread only, the warnings an image decoder gives
// about data that ends too early. Qt's JPEG reader reports these
// only as log messages and still returns a picture, grey where data was
// missing; a decode that triggered one must count as failed.
//
// Decoding runs on several threads at once, so each trap watches its own
// thread; the process-wide message handler is installed once and passes every
// other message on to the handler that was there before.
class DecoderWarningTrap {
public:
    DecoderWarningTrap();
    ~DecoderWarningTrap();
    DecoderWarningTrap(const DecoderWarningTrap&) = delete;
    DecoderWarningTrap& operator=(const DecoderWarningTrap&) = delete;

    // True once a warning about missing data arrived while this trap was
    // active on its thread.
    bool triggered() const { return triggered_; }

private:
    bool triggered_ = false;
    DecoderWarningTrap* outer_;
    friend struct DecoderWarningTrapAccess;
};
