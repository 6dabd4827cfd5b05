/*
 * Makes bookmarks that record where an item was and which item it was, and turns them back into a
 * path. make examines the item and encodes its path, device, inode and birth time; resolve decodes
 * them, tries the stored path, and searches the folder only when nothing stands there. Target
 * carries the decoded fields, and its isItem is the one test of identity for both steps.
 */
#include "Platform/Bookmark.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The birth time as the resource identifier writes it, so one file system
// time reads back exactly.
std::optional<QString> birthText(const FileStatus& status) {
    if (!status.created) {
        return std::nullopt;
    }
    // The nanoseconds are padded to nine digits, so 5 seconds and 42 nanoseconds give 5.000000042.
    // Bookmarks are compared by this text, so a change of format would make stored ones stale.
    return u"%1.%2"_s.arg(status.created->seconds).arg(status.created->nanoseconds, 9, 10, QLatin1Char('0'));
}

struct Target {
    QString path;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::optional<QString> birth;

    // The birth time tells a new file from an old one whose inode number it reuses. Two absent
    // birth times match; one absent and one present do not.
    bool isItem(const FileStatus& status) const {
        return status.device == device && status.inode == inode && birthText(status) == birth;
    }
};

std::optional<Target> decode(const QByteArray& bookmark) {
    // Strict decoding: a stray character rejects the bookmark rather than being skipped.
    const auto json = QByteArray::fromBase64Encoding(bookmark, QByteArray::AbortOnBase64DecodingErrors);
    if (!json) {
        return std::nullopt;
    }
    try {
        const QJsonObject object = JsonCodec::decodeObject(JsonCodec::parse(*json));
        Target target;
        target.path = JsonCodec::required(object, u"path"_s, JsonCodec::decodeString);
        target.device = JsonCodec::required(object, u"device"_s, JsonCodec::decodeFileNumber);
        target.inode = JsonCodec::required(object, u"inode"_s, JsonCodec::decodeFileNumber);
        target.birth = JsonCodec::optional(object, u"birth"_s, JsonCodec::decodeString);
        // make stores only absolute, cleaned paths, so a relative one or one like /a/../b did not
        // come from it and is refused.
        if (!QDir::isAbsolutePath(target.path) || target.path != QDir::cleanPath(target.path)) {
            return std::nullopt;
        }
        return target;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

// The item renamed within its folder: the same device, inode and birth time
// under another name.
std::optional<QString> findRenamed(const Target& target) {
    // Only the item's own folder is listed, without descending, so an item moved elsewhere is not
    // found.
    const QString folder = QFileInfo(target.path).path();
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing) {
        return std::nullopt;
    }
    std::optional<QString> found;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        // The raw bytes of the name are used for the lookup; decoding to QString happens only for
        // the result.
        const QByteArray name(entry->d_name);
        // Looked up relative to the open folder, so the entry examined belongs to the listing even
        // if the folder's path changes meanwhile.
        const auto status = FileIdentity::tryStatusAt(::dirfd(listing), name);
        if (status && target.isItem(*status)) {
            found = QDir::cleanPath(folder + u'/' + QFile::decodeName(name));
            // The first match ends the search; with several hard links, the listing order decides
            // which name is returned. The break still leads to closedir.
            break;
        }
    }
    ::closedir(listing);
    return found;
}

}  // namespace

namespace Bookmark {

std::optional<QByteArray> make(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // The path is made absolute against the current folder now, because that folder may differ
    // when the bookmark is resolved.
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto status = FileIdentity::tryStatus(absolute, true);
    if (!status) {
        return std::nullopt;
    }
    QJsonObject object;
    object.insert(u"path"_s, absolute);
    object.insert(u"device"_s, JsonCodec::encodeFileNumber(status->device));
    object.insert(u"inode"_s, JsonCodec::encodeFileNumber(status->inode));
    JsonCodec::insertOptional(object, u"birth"_s, birthText(*status), [](const QString& text) { return text; });
    return JsonCodec::serialize(object).toBase64();
}

std::optional<Resolution> resolve(const QByteArray& bookmark) {
    const auto target = decode(bookmark);
    if (!target) {
        return std::nullopt;
    }
    // Whatever stands at the stored path wins. If the item was renamed and another took its place,
    // the result is the old path marked stale, and no search is made.
    if (const auto status = FileIdentity::tryStatus(target->path, true)) {
        return Resolution {target->path, !target->isItem(*status)};
    }
    if (FileIdentity::tryStatus(target->path, false)) {
        // A link whose target is gone: something else stands at the path now.
        return Resolution {target->path, true};
    }
    if (const auto renamed = findRenamed(*target)) {
        return Resolution {*renamed, true};
    }
    return std::nullopt;
}

bool startAccessingSecurityScope(const QString& path) {
    return !path.isEmpty() && FileIdentity::tryStatus(path, false).has_value();
}

void stopAccessingSecurityScope(const QString&) {
    // Nothing was acquired.
}

}  // namespace Bookmark
