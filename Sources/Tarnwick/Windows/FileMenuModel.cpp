/*
 * Builds the file menu of an image as plain data and carries out the entry chosen from it. make
 * reads the controller and the document into a title, help texts and an ordered list of entries,
 * with the recent images nested as a submenu. Entries carry an action and an id instead of
 * pointers, so perform looks the subject up again and does nothing if it has gone. displayName
 * shortens the title by measuring whole candidates with the given width function.
 */
#include "Windows/FileMenuModel.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileManager.h"
#include "Recent/RecentImage.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// The user-perceived characters of a text.
QStringList graphemes(const QString& text) {
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder starts at 0 and returns -1 past the end, so an empty text gives an empty list. A
    // letter followed by a combining accent comes out as one string, which keeps the shortening
    // from splitting them.
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        characters.append(text.mid(start, end - start));
        start = end;
    }
    return characters;
}

FileMenuEntry textLine(QString text) {
    FileMenuEntry entry;
    entry.kind = FileMenuEntry::Kind::text;
    entry.text = std::move(text);
    entry.enabled = false;
    return entry;
}

FileMenuEntry separator() {
    FileMenuEntry entry;
    entry.kind = FileMenuEntry::Kind::separator;
    return entry;
}

// The kind and the enabled flag keep their defaults, so the entry can be chosen unless the caller
// disables it.
FileMenuEntry action(QString text, FileMenuEntry::Action action, QUuid subject = {}) {
    FileMenuEntry entry;
    entry.text = std::move(text);
    entry.action = action;
    entry.subject = subject;
    return entry;
}

std::vector<FileMenuEntry> recentEntries(const AppController& app, const ImageDocument& document) {
    std::vector<FileMenuEntry> entries;
    // An empty list gives one disabled line, without the separator and the clearing entry that
    // follow a filled list.
    if (app.recentImages.empty()) {
        entries.push_back(textLine(VorLocalization::text(u"暂无最近使用的图片"_s)));
        return entries;
    }
    for (const RecentImage& recent : app.recentImages) {
        FileMenuEntry entry = action(recent.name, FileMenuEntry::Action::openRecent, recent.id);
        const auto open = app.recentDocument(recent);
        // A recent image may have no open document; the ids are compared after that check, and the
        // one this menu belongs to gets the mark.
        if (open && open->id() == document.id()) {
            entry.checked = true;
        }
        entry.help = recent.url ? recent.url->toLocalFile() : VorLocalization::text(u"尚未保存的图片"_s);
        entries.push_back(std::move(entry));
    }
    entries.push_back(separator());
    entries.push_back(action(VorLocalization::text(u"清除最近使用记录"_s), FileMenuEntry::Action::clearRecent));
    return entries;
}

}  // namespace

QString FileMenuModel::displayName(const QString& name, bool unsaved, const TextWidth& width) {
    const qreal budget = unsaved ? unsavedNameBudget : nameBudget;
    if (width(name) <= budget) {
        return name;
    }
    const QStringList characters = graphemes(name);
    const qsizetype count = characters.size();
    // An odd count gives the extra character to the head. For "abcde" the halves are 3 and 2, and
    // the tries are "ab…de", "ab…e", "a…e", "a…" and "…". The whole name has failed already, so
    // each try drops a character before it measures.
    qsizetype head = (count + 1) / 2;
    qsizetype tail = count / 2;
    while (head + tail > 0) {
        // The tail gives first when both sides are equal, so the head never keeps fewer.
        if (tail < head) {
            --head;
        } else {
            --tail;
        }
        const QString candidate =
            characters.mid(0, head).join(QString()) + ellipsis + characters.mid(count - tail, tail).join(QString());
        // The joined candidate is measured as a whole, so the ellipsis counts against the budget
        // too.
        if (width(candidate) <= budget) {
            return candidate;
        }
    }
    return ellipsis;
}

FileMenuModel FileMenuModel::make(const AppController& app, const ImageDocument& document, const TextWidth& width) {
    FileMenuModel model;
    // This comes before the title, because the unsaved state picks the budget: 214 instead of 228.
    model.unsaved = document.needsSaving();
    model.title = displayName(document.name(), model.unsaved, width);
    model.help = document.name();
    model.unsavedHelp = VorLocalization::text(u"未保存"_s);

    const bool allowed = app.canNavigateEditorDocuments();
    const auto listed = app.editorDocuments();
    auto& entries = model.entries;
    // With fewer than two images there is nothing to switch between, so the list and its separator
    // are left out.
    if (listed.size() >= 2) {
        entries.push_back(textLine(VorLocalization::text(u"正在编辑 · %1$@ 张"_s, {QString::number(listed.size())})));
        for (const auto& each : listed) {
            FileMenuEntry entry = action(each->name(), FileMenuEntry::Action::showDocument, each->id());
            if (each->id() == document.id()) {
                entry.checked = true;
            }
            // The images stay listed while navigation is not allowed, but they cannot be chosen.
            entry.enabled = allowed;
            entries.push_back(std::move(entry));
        }
        entries.push_back(separator());
    }
    entries.push_back(textLine(document.name()));
    FileMenuEntry reveal = action(VorLocalization::text(u"在 Finder 中显示"_s), FileMenuEntry::Action::reveal);
    // An image without a file URL has nothing to show in the file manager; perform repeats this
    // check.
    reveal.enabled = document.currentURL().has_value();
    entries.push_back(std::move(reveal));
    entries.push_back(separator());
    FileMenuEntry recent;
    recent.kind = FileMenuEntry::Kind::submenu;
    recent.text = VorLocalization::text(u"最近使用"_s);
    recent.entries = recentEntries(app, document);
    entries.push_back(std::move(recent));
    entries.push_back(separator());
    entries.push_back(action(VorLocalization::text(u"打开图片…"_s), FileMenuEntry::Action::openImages));
    return model;
}

void FileMenuModel::perform(AppController& app, const std::shared_ptr<ImageDocument>& document,
                            FileMenuEntry::Action action, const QUuid& subject) {
    switch (action) {
    case FileMenuEntry::Action::none:
        return;
    case FileMenuEntry::Action::showDocument: {
        // The subject must still be in the editor's list, and is then looked up among the open
        // documents. If either fails, the choice has no effect.
        if (!app.canNavigateEditorDocuments() || !app.editorDocumentIDs.contains(subject)) {
            return;
        }
        const auto found = std::find_if(app.documents.begin(), app.documents.end(),
                                        [&](const auto& each) { return each->id() == subject; });
        if (found != app.documents.end()) {
            // A copy: edit() must not hold a reference into the list it may change.
            const std::shared_ptr<ImageDocument> shown = *found;
            app.edit(shown);
        }
        return;
    }
    case FileMenuEntry::Action::reveal: {
        if (!document || !document->currentURL()) {
            return;
        }
        const QString path = document->currentURL()->toLocalFile();
        // A callback set on the controller takes the place of the platform's file manager.
        if (app.revealFile) {
            app.revealFile(path);
        } else {
            FileManager::reveal(path);
        }
        return;
    }
    case FileMenuEntry::Action::openRecent: {
        const auto found = std::find_if(app.recentImages.begin(), app.recentImages.end(),
                                        [&](const RecentImage& entry) { return entry.id == subject; });
        if (found != app.recentImages.end()) {
            // A copy: opening rewrites the list the entry lives in.
            const RecentImage entry = *found;
            app.openRecentImage(entry);
        }
        return;
    }
    case FileMenuEntry::Action::clearRecent:
        app.clearRecentImages();
        return;
    case FileMenuEntry::Action::openImages:
        app.presentOpenPanel(AppController::ImportIntent::edit);
        return;
    }
}
