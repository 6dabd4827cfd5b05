/*
 * Checks what happens when the copies made by a finished batch job are saved into a folder.
 * SaveFixture runs the job in its constructor; save() then queues an answer for the folder panel,
 * starts the save and waits until saving() turns false. The answer has to be queued first, because
 * an empty queue counts as a cancelled panel. Results are read back from disk and compared with
 * the files behind successfulURLs(), which stay in the job's own folder. The last test needs no
 * job and calls BatchSession::uniqueURL directly.
 */
#include "BatchFixture.h"

#include "Capture/ScreenshotInbox.h"
#include "Files/GeneratedName.h"
#include "Localization/VorLocalization.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What a copy and the notice are called in the process's language.
QString copyName(const QString& base, const QString& number = {}) {
    QString name = VorLocalization::text(u"%1$@-批量.%2$@"_s, {base, u"png"_s});
    // The number goes in front of the last four characters, which are ".png": a-批量.png with "-2"
    // becomes a-批量-2.png. An empty number leaves the name as it is.
    return name.insert(name.size() - 4, number);
}

QString savedNotice(int copies) {
    return VorLocalization::text(u"已保存 %1$@ 张副本。"_s, {QString::number(copies)});
}

// A finished job over images with these names, and a folder to save into.
struct SaveFixture : BatchFixture {
    explicit SaveFixture(const QStringList& names) {
        for (const QString& name : names) {
            image(name);
        }
        // Opening the panel selects every image, so the job takes all of them.
        controller().presentBatchPanel();
        // EXPECT rather than ASSERT: the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(runJob());
        target = app.home.path() + u"/chosen"_s;
        QDir().mkpath(target);
    }

    // Saves into `folder` (the target by default) and waits for the end.
    bool save(const QString& folder = {}) {
        app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {folder.isEmpty() ? target : folder, false});
        session().saveToFolder();
        // False means either that no save was under way after the call or that it did not end
        // within 30 seconds.
        if (!session().saving()) {
            return false;
        }
        return waitUntil([this] { return !session().saving(); }, 30000);
    }

    QStringList saved(const QString& folder = {}) const {
        // Hidden files are listed too, so a leftover with a dot name would break the exact
        // comparisons. The sort by name fixes the order the tests expect.
        return QDir(folder.isEmpty() ? target : folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QString target;
};

}  // namespace

TEST(BatchSave, savingTwiceIntoOneFolderNumbersTheSecondCopiesAndOverwritesNothing) {
    SaveFixture f({u"a.png"_s, u"b.png"_s});
    ASSERT_TRUE(f.save());
    ASSERT_EQ(f.app.dialogs.folderPanels.size(), 1u);
    EXPECT_TRUE(f.app.dialogs.folderPanels[0].checkboxTitle.isEmpty()) << "no check box on this panel";
    EXPECT_TRUE(f.app.dialogs.folderPanels[0].message.isEmpty());
    EXPECT_EQ(f.app.dialogs.folderPanels[0].title, VorLocalization::text(u"另存到文件夹"_s)) << "not Qt's own English title";
    EXPECT_EQ(f.app.dialogs.folderPanels[0].directory, f.app.root());
    EXPECT_EQ(f.saved(), (QStringList {copyName(u"a"_s), copyName(u"b"_s)}));
    EXPECT_EQ(f.session().notice(), savedNotice(2));

    // The first save left the same bytes the second would write, so an overwrite would not show.
    // Other content under the name makes it visible.
    writeFile(f.target + u'/' + copyName(u"a"_s), "mine");
    ASSERT_TRUE(f.save());
    // The numbered copy sorts first because '-' comes before '.' in the character order:
    // a-批量-2.png, then a-批量.png.
    EXPECT_EQ(f.saved(), (QStringList {copyName(u"a"_s, u"-2"_s), copyName(u"a"_s), copyName(u"b"_s, u"-2"_s), copyName(u"b"_s)}));
    EXPECT_EQ(readFile(f.target + u'/' + copyName(u"a"_s)), QByteArray("mine"));
    const QList<QUrl> sources = f.session().successfulURLs();
    EXPECT_EQ(readFile(f.target + u'/' + copyName(u"a"_s, u"-2"_s)), readFile(sources[0].toLocalFile()));
    EXPECT_EQ(readFile(f.target + u'/' + copyName(u"b"_s, u"-2"_s)), readFile(sources[1].toLocalFile()));
}

TEST(BatchSave, namesWorkedOutBeforeTheWritesDifferFromEachOtherAndFromTheFolder) {
    // The job names its copies a-批量.png and a-批量-2.png; the folder already
    // holds the first name, so the first copy takes the second's name and the
    // second must not meet it there.
    SaveFixture f({u"a.png"_s, u"a.png"_s});
    writeFile(f.target + u'/' + copyName(u"a"_s), "mine");
    ASSERT_TRUE(f.save());
    EXPECT_EQ(f.session().notice(), savedNotice(2));
    // The first copy finds a-批量.png on disk and becomes a-批量-2.png. The second is already called
    // that in the job folder, meets the name just given out, and gets its number after the
    // existing one: a-批量-2-2.png.
    EXPECT_EQ(f.saved(), (QStringList {copyName(u"a"_s, u"-2-2"_s), copyName(u"a"_s, u"-2"_s), copyName(u"a"_s)}));
    const QList<QUrl> sources = f.session().successfulURLs();
    EXPECT_EQ(readFile(f.target + u'/' + copyName(u"a"_s, u"-2"_s)), readFile(sources[0].toLocalFile()));
    EXPECT_EQ(readFile(f.target + u'/' + copyName(u"a"_s, u"-2-2"_s)), readFile(sources[1].toLocalFile()));
}

TEST(BatchSave, aMissingSourceMakesItsErrorTheNoticeWhileTheOthersAreWritten) {
    SaveFixture f({u"a.png"_s, u"b.png"_s, u"c.png"_s});
    // Removes the job's file for b after the job has ended, so the failure first shows up while
    // saving.
    ASSERT_TRUE(QFile::remove(f.session().successfulURLs()[1].toLocalFile()));
    ASSERT_TRUE(f.save());
    EXPECT_EQ(f.saved(), (QStringList {copyName(u"a"_s), copyName(u"c"_s)}));
    EXPECT_FALSE(f.session().notice().isEmpty());
    EXPECT_FALSE(f.session().notice().contains(u'\n')) << "only the one failure, no count";
    // Two copies were written, yet the notice for two saved copies must not hide the failure.
    EXPECT_NE(f.session().notice(), savedNotice(2));
}

TEST(BatchSave, aCancelledPanelChangesNothing) {
    SaveFixture f({u"a.png"_s});
    const QString notice = f.session().notice();
    f.session().saveToFolder();  // no answer scripted: cancelled
    EXPECT_EQ(f.app.dialogs.folderPanels.size(), 1u);
    EXPECT_FALSE(f.session().saving());
    EXPECT_EQ(f.session().notice(), notice);
}

TEST(BatchSave, whileASaveRunsNeitherAJobNorAnotherSaveStarts) {
    SaveFixture f({u"a.png"_s});
    // The gate holds the worker until release(), so the save is still under way during all the
    // checks in between.
    WorkerGate gate(f.controller().worker());
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {f.target, false});
    f.session().saveToFolder();
    ASSERT_TRUE(f.session().saving());
    const std::vector<BatchRow> rows = f.session().rows();
    const QString notice = f.session().notice();

    f.session().runBatch();
    EXPECT_FALSE(f.session().running());
    EXPECT_EQ(f.session().rows(), rows);
    EXPECT_EQ(f.session().notice(), notice);
    // With an answer waiting, a second save that got as far as the panel would use it and go on.
    // The panel count staying at 1 shows that it stopped before asking.
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {f.target, false});
    f.session().saveToFolder();
    EXPECT_EQ(f.app.dialogs.folderPanels.size(), 1u) << "no second folder panel while the first save runs";

    gate.release();
    ASSERT_TRUE(waitUntil([&] { return !f.session().saving(); }, 30000));
    EXPECT_EQ(f.saved(), QStringList {copyName(u"a"_s)}) << "one save, one copy";
    EXPECT_EQ(f.session().notice(), savedNotice(1));
}

TEST(BatchSave, cancellingAJobAfterTwoOfFiveSavesExactlyTheTwo) {
    // SaveFixture would run the job to its end in the constructor, so this test builds its images,
    // job and target folder itself.
    BatchFixture f;
    for (int i = 1; i <= 5; ++i) {
        f.image(u"%1.png"_s.arg(i), 400, 300);
    }
    f.controller().presentBatchPanel();
    ASSERT_TRUE(f.runAndCancelAfter(2));

    const QString target = f.app.home.path() + u"/chosen"_s;
    QDir().mkpath(target);
    f.app.dialogs.folderPanelAnswers.push_back(DialogPort::FolderChoice {target, false});
    f.session().saveToFolder();
    ASSERT_TRUE(waitUntil([&] { return !f.session().saving(); }, 30000));
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList {copyName(u"1"_s), copyName(u"2"_s)}));
    EXPECT_EQ(f.session().notice(), savedNotice(2));
}

TEST(BatchSave, copiesSavedIntoWatchedFoldersMakeNoCardAndStayOnDisk) {
    SaveFixture f({u"a.png"_s, u"b.png"_s});
    ASSERT_TRUE(f.controller().applicationDidFinishLaunching({u"Tarnwick"_s}));
    const QString incoming = f.app.root() + u"/incoming"_s;
    const QString webIncoming = f.app.root() + u"/web-incoming"_s;
    // Makes sure that the folder saved into below really is the one the inbox watches; otherwise
    // the test would pass without proving anything.
    ASSERT_EQ(f.controller().inbox().directory(), QUrl::fromLocalFile(incoming));
    // The fixture's own two images are already counted here, so only later arrivals add to it.
    const size_t before = f.controller().documents.size();

    ASSERT_TRUE(f.save(incoming));
    ASSERT_TRUE(f.save(webIncoming));
    EXPECT_EQ(f.session().notice(), savedNotice(2));

    // A capture arriving after the copies in each folder: once both are open,
    // the copies would have been reported before them.
    writePNG(incoming + u"/later.png"_s);
    writePNG(webIncoming + u"/web-capture-%1.png"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    f.controller().inbox().scan();
    f.controller().webInbox().scan();
    // Waits for at least two more documents, so an unwanted third does not turn into a timeout;
    // the exact count is checked further down.
    ASSERT_TRUE(waitUntil([&] { return f.controller().documents.size() >= before + 2; }, 30000));
    // A second scan of both folders and a round of events give a copy that was picked up late the
    // chance to appear before the count.
    f.controller().inbox().scan();
    f.controller().webInbox().scan();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.controller().documents.size(), before + 2);
    for (const auto& document : f.controller().documents) {
        // copyName({}) without its last four characters is the part that every copy's name
        // contains, -批量 in the Chinese wording.
        EXPECT_FALSE(document->name().contains(copyName({}).chopped(4))) << document->name().toStdString();
    }
    for (const QString& folder : {incoming, webIncoming}) {
        const QStringList files = f.saved(folder);
        EXPECT_TRUE(files.contains(copyName(u"a"_s))) << folder.toStdString();
        EXPECT_TRUE(files.contains(copyName(u"b"_s))) << folder.toStdString();
    }
}

TEST(BatchSave, uniqueNamesSkipWhatIsThereOrTakenAndFitTheFileSystem) {
    TestHome home;
    const QString folder = home.path();
    writeFile(folder + u"/a.png"_s, "x");
    writeFile(folder + u"/a-2.png"_s, "x");
    writeFile(folder + u"/plain"_s, "x");
    // A link to nothing is still a name taken: writing there would follow it.
    ASSERT_TRUE(QFile::link(folder + u"/nowhere"_s, folder + u"/dangling.png"_s));
    // One such character takes 3 bytes in UTF-8, so 83 make 249. With ".png" the name has 253
    // bytes, and "-2" brings it to 255, the longest name common Linux file systems accept.
    const QString longStem = u"截"_s.repeated(83);  // 249 bytes
    // The file is stored under the fitted form of the name, so that is the form the search has to
    // find taken before it adds a number.
    writeFile(folder + u'/' + GeneratedName::fitted(longStem, u".png"_s), "x");
    struct Case {
        QString name;
        // Full paths, not bare names: the ones already promised to other copies but not yet on
        // disk.
        QSet<QString> taken;
        QString expected;
    };
    // The number counts up from 2 until a name is free both on disk and in `taken`. For a.png,
    // a.png and a-2.png exist, so a-3.png is next; if that is taken, a-4.png. The number goes
    // before the last suffix only (c.d-2.jpg), or at the end where there is no suffix (plain-2).
    const std::vector<Case> cases {
        {u"b.png"_s, {}, u"b.png"_s},
        {u"a.png"_s, {}, u"a-3.png"_s},
        {u"a.png"_s, {folder + u"/a-3.png"_s}, u"a-4.png"_s},
        {u"b.png"_s, {folder + u"/b.png"_s}, u"b-2.png"_s},
        {u"plain"_s, {}, u"plain-2"_s},
        {u"dangling.png"_s, {}, u"dangling-2.png"_s},
        {u"c.d.jpg"_s, {folder + u"/c.d.jpg"_s}, u"c.d-2.jpg"_s},
    };
    const QUrl here = QUrl::fromLocalFile(folder);
    for (const Case& c : cases) {
        EXPECT_EQ(QFileInfo(BatchSession::uniqueURL(here, c.name, c.taken).toLocalFile()).fileName(), c.expected)
            << c.name.toStdString();
    }
    const QString numbered = QFileInfo(BatchSession::uniqueURL(here, longStem + u".png"_s).toLocalFile()).fileName();
    // Adding the number must not push the name past the limit, and the shortening must not cut off
    // the number or the suffix.
    EXPECT_TRUE(GeneratedName::fits(numbered));
    EXPECT_TRUE(numbered.endsWith(u"-2.png"_s)) << numbered.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + numbered));
}
