#pragma once

// Process-wide settings of Qt's image readers that the engine's limits need.
namespace ImageDecoderSettings {

// Raises Qt's allocation limit so an image of the engine's largest pixel
// count (80,000,000, decoded at up to 8 bytes a pixel for 16-bit PNGs) can be
// read. Idempotent and safe from any thread; every decode calls it first.
void apply();

}  // namespace ImageDecoderSettings
