#pragma once

class QIODevice;

// Whether a PNG or JPEG file is written to its end. Decoders are lenient: a
// JPEG cut short decodes into a partly grey picture without an error, so the
// file's own structure is walked up to its end marker (IEND, EOI) before the
// pixels are trusted. A file still being written fails here.
namespace EncodedImageCheck {

enum class Kind { png, jpeg, other };

// The kind named by the first bytes; leaves the device where it was.
Kind sniff(QIODevice& device);

// Reads the device from its start; true when every chunk of the PNG is
// present up to and including IEND. Data after IEND is ignored.
bool isCompletePNG(QIODevice& device);

// Reads the device from its start; true when the JPEG's segments and
// entropy-coded data run up to an EOI marker. Data after EOI is ignored.
bool isCompleteJPEG(QIODevice& device);

}  // namespace EncodedImageCheck
