#pragma once

#include <QUrl>

// Watches one folder and reports each new, completely written image file once.
class ScreenshotInbox {
public:
    // True when the file is a capture of the system screenshot tool: its
    // screen-capture attribute says so, or its name has the tool's form (a
    // known prefix and a date). Never fails; callable from any thread.
    static bool isScreenshot(const QUrl& url);
};
