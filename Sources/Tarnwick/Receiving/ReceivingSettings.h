#pragma once

// The stored settings of the receiving sources besides the mode
// (AppSettings::receivingModeKey), each key declared once.
namespace ReceivingSettings {

// Bookmark of the folder the user chose.
inline constexpr const char* screenshotBookmarkKey = "screenshotBookmark";
// Bookmark that grants the system screenshot tool's folder.
inline constexpr const char* systemScreenshotBookmarkKey = "systemScreenshotBookmark";
// Boolean: the user's folder delivers every image, not only screenshots.
inline constexpr const char* acceptAllImagesKey = "acceptAllImages";

}  // namespace ReceivingSettings
