/*
 * Keeps the list of recently used images, newest first, and reopens an image from it. Loading
 * fills the list from a JSON file under the data root; remembering a document moves it to the
 * front, trims the list and writes it back. Opening an entry first looks for a document that is
 * already open, then falls back to the bookmark or the stored URL, and a successful import goes
 * through remembering again. A file that could not be read sets a flag that makes the next write
 * move it aside first.
 */
#include "App/AppController.h"

#include "Localization/ErrorDescription.h"
#include "App/StandardizedURL.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/Bookmark.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QPointer>

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::size_t recentLimit = 10;

QString recentImagesPath(const QString& root) {
    return root + u"/recent-images.json"_s;
}

// A folder fails the regular-file test even when it is readable; a missing path yields no status
// or fails it too.
bool isReadableFile(const QString& path) {
    const auto status = FileIdentity::tryStatus(path, true);
    return status && status->isRegularFile && ::access(PosixFile::encoded(path).constData(), R_OK) == 0;
}

}  // namespace

// A missing file counts as an empty list and is not reported. Other read errors and decoding
// errors share one handler, which leaves the list in memory as it was and sets the flag
// persistRecentImages() checks before writing.
void AppController::loadRecentImages() {
    const QString path = recentImagesPath(root_);
    std::vector<RecentImage> entries;
    try {
        const auto [bytes, error] = PosixFile::tryRead(path);
        if (!bytes && error == ENOENT) {
            return;
        }
        if (!bytes) {
            throw FileError::reading(error, path);
        }
        entries = RecentImage::decodeList(*bytes);
    } catch (const std::exception& failure) {
        recentImagesUnreadable_ = true;
        errorMessage = VorLocalization::text(u"最近使用记录无法读取：%1$@"_s, {describeError(failure)});
        emit changed();
        return;
    }
    std::erase_if(entries, [](const RecentImage& entry) { return !entry.url || !entry.url->isLocalFile(); });
    if (entries.size() > recentLimit) {
        entries.resize(recentLimit);
    }
    recentImages = std::move(entries);
    emit changed();
}

void AppController::rememberRecentImage(const std::shared_ptr<ImageDocument>& document) {
    if (!document) {
        return;
    }
    // Standardized, so two spellings of one path compare equal here and in recentDocument().
    const std::optional<QUrl> key =
        document->currentURL() ? std::optional(standardizedFileURL(*document->currentURL())) : std::nullopt;
    // The test on key matters: two empty optionals compare equal, so a document without a URL
    // would otherwise match every entry without one.
    const auto matches = [&](const RecentImage& entry) {
        return entry.documentID == document->id() || (key && entry.url == key);
    };
    const auto earlier = std::find_if(recentImages.begin(), recentImages.end(), matches);
    // Built before the erase below, which invalidates the iterator. An entry seen before keeps its
    // id: with A, B, C listed, remembering B gives B, A, C.
    RecentImage entry {earlier != recentImages.end() ? earlier->id : QUuid::createUuid(), document->id(),
                       document->name(), key, document->bookmark()};
    std::erase_if(recentImages, matches);
    recentImages.insert(recentImages.begin(), std::move(entry));
    if (recentImages.size() > recentLimit) {
        recentImages.resize(recentLimit);
    }
    emit changed();
    persistRecentImages();
}

void AppController::persistRecentImages() {
    const QString path = recentImagesPath(root_);
    try {
        PosixFile::makeFolders(root_, 0755);
        // If moving aside fails for another reason, the flag stays set and the write is skipped,
        // so the old file is not overwritten and the next call tries again.
        if (recentImagesUnreadable_) {
            // The entries it may still hold are worth more than a fresh list.
            try {
                PosixFile::moveAside(path);
            } catch (const FileError& failure) {
                // Gone meanwhile: nothing is left to keep.
                if (failure.posixError() != ENOENT) {
                    throw;
                }
            }
            recentImagesUnreadable_ = false;
        }
        std::vector<RecentImage> written;
        // Entries without a URL last only for this run, since loading would drop them anyway.
        std::copy_if(recentImages.begin(), recentImages.end(), std::back_inserter(written),
                     [](const RecentImage& entry) { return entry.url.has_value(); });
        PosixFile::writeReplacing(path, RecentImage::encodeList(written), 0644);
    } catch (const std::exception& failure) {
        errorMessage = VorLocalization::text(u"最近使用记录无法保存：%1$@"_s, {describeError(failure)});
        emit changed();
    }
}

std::shared_ptr<ImageDocument> AppController::recentDocument(const RecentImage& entry) const {
    const auto found = std::find_if(documents.begin(), documents.end(), [&](const auto& document) {
        return document->id() == entry.documentID ||
               (entry.url && document->currentURL() && standardizedFileURL(*document->currentURL()) == *entry.url);
    });
    return found != documents.end() ? *found : nullptr;
}

void AppController::openRecentImage(const RecentImage& entry) {
    if (const auto document = recentDocument(entry)) {
        edit(document);
        return;
    }
    std::optional<QUrl> target = entry.url;
    if (entry.bookmark) {
        // A moved file is found through its bookmark, stale or not.
        if (const auto resolution = Bookmark::resolve(*entry.bookmark)) {
            target = QUrl::fromLocalFile(resolution->path);
        }
    }
    if (!target || !target->isLocalFile()) {
        return;
    }
    const QString path = target->toLocalFile();
    // Access starts before the readability check, which may depend on it. Once started, it is
    // ended on either the early return or the completion callback, even if the controller is gone
    // by then.
    const bool scoped = Bookmark::startAccessingSecurityScope(path);
    if (!isReadableFile(path)) {
        if (scoped) {
            Bookmark::stopAccessingSecurityScope(path);
        }
        present(VorLocalization::text(
            u"无法打开“%1$@”。文件可能已移动、删除或没有读取权限，请通过“打开图片…”重新选择。"_s, {entry.name}));
        return;
    }
    QPointer<AppController> weak(this);
    const QUuid entryID = entry.id;
    openURLs(
        {*target}, Origin::imported, true, false, false,
        [weak, scoped, path](std::exception_ptr failure) {
            if (scoped) {
                Bookmark::stopAccessingSecurityScope(path);
            }
            if (failure && weak) {
                weak->present(describeError(failure));
            }
        },
        [weak, entryID](const DocumentResult& result) {
            const auto* document = std::get_if<std::shared_ptr<ImageDocument>>(&result);
            if (!document || !weak) {
                return;
            }
            // Removed by id, because a file found through its bookmark can have a new URL as well
            // as a new document id; matching on those alone would leave the old row beside the new
            // one.
            std::erase_if(weak->recentImages, [&](const RecentImage& each) { return each.id == entryID; });
            weak->rememberRecentImage(*document);
        });
}
