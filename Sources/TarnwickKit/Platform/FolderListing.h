#pragma once

#include "Platform/FileIdentity.h"

#include <QString>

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

}  // namespace FolderListing
