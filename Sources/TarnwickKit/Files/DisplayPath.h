#pragma once

#include <QString>

// Paths as the interface shows them.
namespace DisplayPath {

// The path with the home folder written "~": the home folder itself is "~",
// anything inside it "~/…". A path that merely begins with the same letters
// ("/home/user2" beside "/home/user") is someone else's folder and stays as
// it is, as does every path when the home folder is empty or "/".
QString abbreviatingHome(const QString& path, const QString& home);

// The same against the current user's home folder.
QString abbreviatingHome(const QString& path);

}  // namespace DisplayPath
