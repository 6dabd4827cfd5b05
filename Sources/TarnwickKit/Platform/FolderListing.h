#pragma once

#include "Platform/FileIdentity.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One child of a listed folder.
struct ListedFile {
    QString name;   // last path component
    QString path;   // the folder's path, "/", the name
    // Absent when the child vanished or could not be examined after it was listed.
    std::optional<FileStatus> status;
};

namespace FolderListing {

// The direct children of `folder` in directory order, without hidden files
// (names starting with a full stop), each with its status read in the same
// pass. Throws FileError when the folder itself cannot be listed.
std::vector<ListedFile> list(const QString& folder);
// The same listing of only the children whose name `wanted` accepts; the
// status of any other child is never read, so a sweep of a folder full of
// unrelated files costs one directory read. A name that does not decode
// (not UTF-8) could never be opened by its path and is left out; with
// `undecodable`, its nearest decoding is added there.
std::vector<ListedFile> list(const QString& folder, const std::function<bool(const QString& name)>& wanted,
                             QStringList* undecodable = nullptr);
// The same children handed to `take` one by one as they are read, none kept:
// a folder of many thousands costs the memory of one.
void forEach(const QString& folder, const std::function<bool(const QString& name)>& wanted, QStringList* undecodable,
             const std::function<void(const QString& name, std::optional<FileStatus> status)>& take);

}  // namespace FolderListing
