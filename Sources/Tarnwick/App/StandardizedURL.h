#pragma once

#include <QUrl>

// The file URL made absolute, with "." and ".." components and repeated
// slashes removed; symbolic links are not resolved, so two paths to one file
// through a link stay different. Any other URL comes back unchanged.
QUrl standardizedFileURL(const QUrl& url);
