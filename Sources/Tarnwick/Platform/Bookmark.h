#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A reference to a file or folder that survives a restart and finds the item
// again after a rename in its folder: the Base64 of the compact JSON
// {"path", "device", "inode", "birth"}, birth being the creation time as the
// resource identifier writes it, left out when the file system keeps none.
namespace Bookmark {

struct Resolution {
    QString path;
    // The item at `path` is not the one the bookmark was made of (it was
    // replaced), or the bookmarked item was found under another name.
    bool stale = false;

    bool operator==(const Resolution&) const = default;
};

// A bookmark of the item at `path` (a link is followed); nothing when the
// item cannot be examined.
std::optional<QByteArray> make(const QString& path);

// The same item at the stored path gives that path; another item there gives
// the path, stale; nothing there: the stored folder is searched for the same
// device, inode and birth time, which gives the new path, stale. Nothing when
// the data is no bookmark or the item is not found.
std::optional<Resolution> resolve(const QByteArray& bookmark);

// There is no sandbox here: access "starts" while something exists at the
// path, and stopping it has nothing to release.
bool startAccessingSecurityScope(const QString& path);
void stopAccessingSecurityScope(const QString& path);

}  // namespace Bookmark
