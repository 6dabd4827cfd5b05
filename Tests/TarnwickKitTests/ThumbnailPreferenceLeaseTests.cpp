/*
 * Runs the thumbnail lease against real preference files and checks the key, the journal and the
 * lock file at each stage. When a run calls its ready callback, restore.json holds the user's
 * value and the key is false; the run then holds until its input closes, gives the value back and
 * removes the journal. Holder keeps such a run on another thread, fed by a Lifeline pipe, so tests
 * wait for ready before they look at the state and release before they check the outcome.
 * LeaseFolder supplies the paths. Crashes, damaged journals and failing writes are set up by hand
 * around the same calls.
 */
#include "Capture/ThumbnailPreferenceLease.h"

#include "Codec/JsonDecodingError.h"
#include "Platform/FileError.h"
#include "Platform/PreferenceStore.h"
#include "Platform/PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// One of the damaged-journal cases spells this domain out in raw JSON, so a change here has to be
// made there too.
const QString domain = QStringLiteral("local.test.thumbnail");
const QString key = QStringLiteral("show-thumbnail");

// Builds a new store object for each read, so a check never relies on one created before the lease
// wrote. Returns nullopt when the key is absent, which is distinct from a stored false.
std::optional<QJsonValue> stored(const QString& inDomain = domain)
{
    return PreferenceStore(inDomain).value(key);
}

// Passing nullopt removes the key. A failed ASSERT leaves only this helper, so the calling test
// still runs on.
void store(const std::optional<QJsonValue>& value, const QString& inDomain = domain)
{
    PreferenceStore preferences(inDomain);
    ASSERT_TRUE(value ? preferences.setValue(key, *value) : preferences.removeValue(key));
}

// The application's lifeline: the lease holds while the write end is open.
class Lifeline {
public:
    // Uses EXPECT because gtest's ASSERT macros return from the function, which a constructor does
    // not allow. O_CLOEXEC closes both ends on exec only: a forked child that never execs keeps
    // its copies.
    Lifeline()
    {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        input = ends[0];
        output = ends[1];
    }
    // Closes the write end first, unless a test already did so, then the read end. No run may
    // still be using input at this point.
    ~Lifeline()
    {
        close();
        if (input >= 0) {
            ::close(input);
        }
    }
    // Gives the reader end of file, provided no other process holds a copy of the write end. The
    // -1 makes a second call harmless; without it the same number could be closed again after
    // being reused for another file.
    void close()
    {
        if (output >= 0) {
            ::close(output);
            output = -1;
        }
    }

    // Sends bytes and waits until the lease has read them all: it is then
    // known to be watching its input, and to have held on after reading.
    bool sendAndWaitUntilRead(const QByteArray& bytes)
    {
        // A short write counts as failure too, since the wait below is meaningful only for the
        // whole message.
        if (::write(output, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
            return false;
        }
        return waitUntil(
            [&] {
                // FIONREAD reports the bytes still unread in the pipe. Starting at -1 means that
                // only a count really filled in as zero ends the wait.
                int pending = -1;
                return ::ioctl(input, FIONREAD, &pending) == 0 && pending == 0;
            },
            30000);
    }

    // The read end, which tests also pass straight to run and inputClosed.
    int input = -1;
    // The write end, or -1 once closed.
    int output = -1;
};

// A lease held on another thread, as the guard program holds it.
class Holder {
public:
    Holder(const QString& directory, std::optional<LegacyThumbnailRecovery> legacy = std::nullopt)
    {
        // The promise moves into the task, so it lives as long as the ready callback may need it.
        // Directory and legacy are captured by copy because the constructor's arguments may be
        // gone before the thread uses them.
        std::promise<void> readyPromise;
        ready_ = readyPromise.get_future();
        // launch::async forces a separate thread. With the default policy the run could be
        // deferred until get(), and waitReady would then wait for a lease that had not started.
        finished_ = std::async(std::launch::async, [this, directory, legacy, promise = std::move(readyPromise)]() mutable {
            ThumbnailPreferenceLease::run(directory, domain, lifeline_.input, legacy, [&promise] { promise.set_value(); });
        });
    }
    // The lifeline must close before the wait, because the lease holds while it is open and the
    // wait has no time limit. After a completed release(), get() has left finished_ invalid and
    // there is nothing to wait for.
    ~Holder()
    {
        lifeline_.close();
        if (finished_.valid()) {
            finished_.wait();
        }
    }

    // The bounded wait turns a lease that never becomes ready into a failed assertion instead of a
    // hung test.
    bool waitReady() { return ready_.wait_for(30s) == std::future_status::ready; }

    // Ends the lease and returns once run has returned (rethrowing its error).
    void release()
    {
        lifeline_.close();
        // On a timeout this returns before get(), which would block without limit.
        ASSERT_EQ(finished_.wait_for(30s), std::future_status::ready);
        finished_.get();
    }

    Lifeline& lifeline() { return lifeline_; }

private:
    // Declared first so that it is built before the thread reads its descriptor and destroyed
    // after the futures.
    Lifeline lifeline_;
    std::future<void> ready_;
    std::future<void> finished_;
};

// home has to stay the first member, because the initializer of directory calls it. Nothing here
// creates the directory.
struct LeaseFolder {
    TestHome home;
    QString directory = home.dataHome() + "/Tarnwick/system-thumbnail-lease";
    QString journal() const { return directory + "/restore.json"; }

    // Goes through the lease's own decoder, so a test that cares about the written form has to
    // parse the file separately.
    ThumbnailPreferenceLease::Journal readJournal() const
    {
        return ThumbnailPreferenceLease::Journal::decode(readFile(journal()));
    }
};

// A journal as guards wrote it before values were kept exactly: the value as
// a binary property list {"value": …}, in Base64 under "previous".
QByteArray earlierJournal(const QString& inDomain, const QByteArray& propertyList)
{
    return QJsonDocument(QJsonObject {{"domain", inDomain}, {"previous", QString::fromLatin1(propertyList.toBase64())}})
        .toJson(QJsonDocument::Compact);
}

// Runs the operation and returns the key of the lease error it throws. The key does not depend on
// the language, unlike the localized description. Exceptions of other types pass through to the
// test.
QString errorKey(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const ThumbnailPreferenceLeaseError& error) {
        return error.key();
    }
    return QStringLiteral("no error");
}

}  // namespace

TEST(ThumbnailPreferenceLease, switchesTheKeyOffAndGivesTheUsersValueBack)
{
    struct Case {
        const char* name;
        // nullopt stands for a key that is absent before the lease.
        std::optional<QJsonValue> before;
    };
    // In the "false" case the lease's own value equals the user's, so only the journal checks show
    // that it was recorded.
    const Case cases[] = {
        {"no value", std::nullopt},
        {"true", QJsonValue(true)},
        {"false", QJsonValue(false)},
        {"a text", QJsonValue("sometimes")},
        {"a number", QJsonValue(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseFolder folder;
        store(c.before);
        {
            Holder holder(folder.directory);
            ASSERT_TRUE(holder.waitReady());
            EXPECT_EQ(stored(), QJsonValue(false));

            const ThumbnailPreferenceLease::Journal journal = folder.readJournal();
            EXPECT_EQ(journal.domain, domain);
            EXPECT_EQ(journal.previous, c.before);
            // The journal is compact JSON with the previous value as it was.
            const QJsonObject raw = QJsonDocument::fromJson(readFile(folder.journal())).object();
            // An absent key is recorded by leaving "value" out, not by writing null, which could
            // be a value in its own right. QJsonObject::value returns Undefined for a missing
            // name, hence the value_or on the next line.
            EXPECT_EQ(raw.contains("value"), c.before.has_value());
            EXPECT_EQ(raw.value("value"), c.before.value_or(QJsonValue::Undefined));
            EXPECT_FALSE(readFile(folder.journal()).contains('\n'));

            holder.release();
        }
        EXPECT_EQ(stored(), c.before);
        EXPECT_FALSE(QFileInfo::exists(folder.journal()));
        // Only the journal goes at the end. Deleting a lock file could let one process hold the
        // old file while another locks a newly created one.
        EXPECT_TRUE(QFileInfo::exists(folder.directory + "/lease.lock"));
    }
}

TEST(ThumbnailPreferenceLease, createsAPrivateFolderAndLockFile)
{
    LeaseFolder folder;
    Holder holder(folder.directory);
    ASSERT_TRUE(holder.waitReady());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.directory).constData(), &status), 0);
    // The mask drops the file type bits, leaving the permissions: 0700 for the folder and 0600 for
    // the lock file, so owner access only.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder.directory + "/lease.lock").constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    holder.release();
}

TEST(ThumbnailPreferenceLease, keepsAValueTheUserChoseDuringTheLease)
{
    for (const std::optional<QJsonValue>& chosen : {std::optional<QJsonValue>(true), std::optional<QJsonValue>()}) {
        SCOPED_TRACE(chosen ? "switched back on" : "deleted");
        LeaseFolder folder;
        // Starts from false so that a wrong restore is visible: with true chosen during the lease,
        // giving back the recorded false would turn the key off again, and with the key deleted it
        // would bring it back.
        store(QJsonValue(false));
        Holder holder(folder.directory);
        ASSERT_TRUE(holder.waitReady());
        store(chosen);
        holder.release();
        EXPECT_EQ(stored(), chosen);
        EXPECT_FALSE(QFileInfo::exists(folder.journal()));
    }
}

TEST(ThumbnailPreferenceLease, aKilledHolderIsGivenBackByWhoeverComesNext)
{
    for (const bool byRecovery : {true, false}) {
        SCOPED_TRACE(byRecovery ? "recoverIfOrphaned" : "next run");
        LeaseFolder folder;
        store(QJsonValue(true));

        // The write end stays open in this process, so the child cannot end by reaching end of
        // file and is sure to be holding when it is killed.
        Lifeline lifeline;
        int readyPipe[2];
        // A promise cannot reach across fork, so the child reports ready through a second pipe.
        ASSERT_EQ(::pipe(readyPipe), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(readyPipe[0]);
            // Whether run returns or throws, the child leaves through _exit, so it never goes on
            // with the rest of the test and never runs destructors on its copy of folder.
            try {
                ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt,
                                              [&] { (void)!::write(readyPipe[1], "ready\n", 6); });
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(readyPipe[1]);
        char answer[6] = {};
        // Blocks until the child is ready. Because the parent has closed its own write end, a
        // child that ends early yields a read of 0 and a failed assertion rather than a hang.
        ASSERT_EQ(::read(readyPipe[0], answer, sizeof answer), 6);
        ::close(readyPipe[0]);
        ::kill(child, SIGKILL);
        // waitpid returns only once the child is gone, so nothing it held is still in force when
        // recovery or the next run starts.
        int status = 0;
        ::waitpid(child, &status, 0);

        // The holder died mid-lease: the journal and the false key are left.
        ASSERT_TRUE(QFileInfo::exists(folder.journal()));
        EXPECT_EQ(stored(), QJsonValue(false));

        if (byRecovery) {
            ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt);
            EXPECT_EQ(stored(), QJsonValue(true));
            EXPECT_FALSE(QFileInfo::exists(folder.journal()));
        } else {
            // The next run has to give the value back before it takes its own lease; otherwise it
            // would record false as the user's choice.
            Holder next(folder.directory);
            ASSERT_TRUE(next.waitReady());
            // The new journal records the user's value, not the leftover false.
            EXPECT_EQ(folder.readJournal().previous, QJsonValue(true));
            next.release();
            EXPECT_EQ(stored(), QJsonValue(true));
        }
    }
}

TEST(ThumbnailPreferenceLease, recoveryLeavesALiveHolderAlone)
{
    LeaseFolder folder;
    store(QJsonValue(true));
    Holder holder(folder.directory);
    ASSERT_TRUE(holder.waitReady());
    const QByteArray journal = readFile(folder.journal());

    // Called on the thread that releases the holder further down, so recovery has to return while
    // the lease is held; waiting for the lock would block for good.
    ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt);
    EXPECT_EQ(stored(), QJsonValue(false));
    EXPECT_EQ(readFile(folder.journal()), journal);

    holder.release();
    EXPECT_EQ(stored(), QJsonValue(true));
}

TEST(ThumbnailPreferenceLease, aSecondRunWaitsAndLeavesWhenItsInputCloses)
{
    LeaseFolder folder;
    store(QJsonValue(true));
    Holder first(folder.directory);
    ASSERT_TRUE(first.waitReady());
    const QByteArray journal = readFile(folder.journal());

    Lifeline lifeline;
    // Written by the second thread and read here only after get(), which orders the two accesses.
    bool secondReady = false;
    auto second = std::async(std::launch::async, [&] {
        ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt,
                                      [&] { secondReady = true; });
    });
    // It reads its input while it waits for the lock, and stays.
    EXPECT_TRUE(lifeline.sendAndWaitUntilRead("ping"));
    // A timeout means that the run is still going, although its input has been read empty.
    EXPECT_EQ(second.wait_for(0ms), std::future_status::timeout);
    lifeline.close();
    // The first lease is still held here, so the second run must leave because its input closed
    // and not because it got the lock.
    ASSERT_EQ(second.wait_for(30s), std::future_status::ready);
    EXPECT_NO_THROW(second.get());
    EXPECT_FALSE(secondReady);
    EXPECT_EQ(stored(), QJsonValue(false));
    EXPECT_EQ(readFile(folder.journal()), journal);

    first.release();
    EXPECT_EQ(stored(), QJsonValue(true));
}

TEST(ThumbnailPreferenceLease, anInputAlreadyClosedChangesNothing)
{
    LeaseFolder folder;
    store(QJsonValue(true));
    Lifeline lifeline;
    // The closed input has to be noticed without help, because run is called on this thread and
    // nothing else could end it.
    lifeline.close();
    bool ready = false;
    ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt, [&] { ready = true; });
    EXPECT_FALSE(ready);
    EXPECT_EQ(stored(), QJsonValue(true));
    EXPECT_FALSE(QFileInfo::exists(folder.journal()));
}

TEST(ThumbnailPreferenceLease, aJournalOfAnotherDomainIsNeitherAppliedNorDeleted)
{
    LeaseFolder folder;
    const QString other = QStringLiteral("com.apple.screencapture");
    // Both domains start at false while the journal records true, so applying it to either one
    // would show.
    store(QJsonValue(false));
    store(QJsonValue(false), other);
    const ThumbnailPreferenceLease::Journal journal {other, QJsonValue(true)};
    writeFile(folder.journal(), journal.encoded());

    const QString mismatch = QStringLiteral("截图设置恢复记录不匹配，已保留原记录");
    // The second attempt has to meet the same refusal, which it can only do if the first left the
    // journal in place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(errorKey([&] { ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt); }),
                  mismatch);
    }
    Lifeline lifeline;
    bool ready = false;
    // run refuses as well, and does so before ready. The lifeline is still open, so it is the
    // error that ends the call.
    EXPECT_EQ(errorKey([&] {
                  ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt,
                                                [&] { ready = true; });
              }),
              mismatch);
    EXPECT_FALSE(ready);
    EXPECT_EQ(readFile(folder.journal()), journal.encoded());
    EXPECT_EQ(stored(), QJsonValue(false));
    EXPECT_EQ(stored(other), QJsonValue(false));
}

TEST(ThumbnailPreferenceLease, damagedJournalsAreRefusedAndKept)
{
    // A well-formed property list of the wrong shape: a list holding true, where a dictionary is
    // needed.
    const QByteArray notADictionary = PropertyList::serialize(QVariantList {true}, PropertyList::Format::binary);
    // A dictionary, but with no "value" entry.
    const QByteArray withoutValue =
        PropertyList::serialize(QVariantMap {{"other", true}}, PropertyList::Format::binary);
    struct Case {
        const char* name;
        QByteArray journal;
        // Names the exception type each journal must raise: json for a JsonDecodingError,
        // corruptRecord for the lease's own error, and corruptPropertyList for a FileError from
        // bytes that do not parse.
        enum { json, corruptRecord, corruptPropertyList } error;
    };
    const Case cases[] = {
        {"not JSON", "restore me", Case::json},
        {"an array", "[]", Case::json},
        {"without domain", R"({"previous":""})", Case::json},
        {"previous not Base64", R"({"domain":"local.test.thumbnail","previous":"*not base64*"})", Case::json},
        {"previous not a dictionary", earlierJournal(domain, notADictionary), Case::corruptRecord},
        {"previous without value", earlierJournal(domain, withoutValue), Case::corruptRecord},
        {"previous not a property list", earlierJournal(domain, "plain"), Case::corruptPropertyList},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseFolder folder;
        // The key has to be false still at the end, so a true picked out of a malformed record
        // would be caught.
        store(QJsonValue(false));
        writeFile(folder.journal(), c.journal);
        try {
            ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt);
            ADD_FAILURE() << "expected an error";
        } catch (const JsonDecodingError&) {
            EXPECT_EQ(c.error, Case::json);
        } catch (const ThumbnailPreferenceLeaseError& error) {
            EXPECT_EQ(c.error, Case::corruptRecord);
            EXPECT_EQ(error.key(), QStringLiteral("截图设置恢复记录损坏，已保留原记录"));
        } catch (const FileError& error) {
            EXPECT_EQ(c.error, Case::corruptPropertyList);
            EXPECT_EQ(error.code(), FileError::Code::fileReadCorruptFile);
        }
        // The file is compared byte for byte: a refused journal is neither deleted nor rewritten.
        EXPECT_EQ(readFile(folder.journal()), c.journal);
        EXPECT_EQ(stored(), QJsonValue(false));
    }
}

TEST(ThumbnailPreferenceLease, givesBackExactlyTheValueThatWasThere)
{
    // The explicit length counts 6 + 1 + 5 = 12 units. Without it fromUtf16 would stop at the NUL
    // and the text would be just "before".
    const QString withNul = QString::fromUtf16(u"before\u0000after", 12);
    // These values are easily changed by a conversion on the way. 9007199254740993 is 2^53 + 1,
    // for example, and becomes 9007199254740992 when it passes through a double.
    const struct {
        const char* name;
        QJsonValue value;
    } cases[] = {
        {"a text holding a NUL", withNul},
        {"nulls inside an array", QJsonArray {1, QJsonValue::Null, "x", QJsonArray {QJsonValue::Null}}},
        {"nulls and NULs inside an object",
         QJsonObject {{"gone", QJsonValue::Null}, {QString::fromUtf16(u"k\u0000", 2), withNul}, {"n", -2.5}}},
        {"a whole number past 2^53", QJsonValue(qint64(9007199254740993))},
        {"a negative whole number", QJsonValue(-3)},
        {"empty containers and text", QJsonArray {QJsonObject(), QJsonArray(), ""}},
        {"text that looks like Base64", QJsonValue("AAH+")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseFolder folder;
        store(c.value);
        // Checked before the lease starts, so that a loss in the store is not blamed on the
        // journal.
        ASSERT_EQ(stored(), c.value) << "the preference store itself changed the value";
        Holder holder(folder.directory);
        ASSERT_TRUE(holder.waitReady());
        EXPECT_EQ(folder.readJournal().previous, c.value);
        holder.release();
        EXPECT_EQ(stored(), c.value);
        EXPECT_FALSE(QFileInfo::exists(folder.journal()));
    }
}

TEST(ThumbnailPreferenceLease, aJournalOfTheEarlierFormIsStillGivenBack)
{
    // recorded is what goes into the property list and restored is the JSON value expected in the
    // store, so the unsigned 2 has to come back as the plain number 2.
    const struct {
        const char* name;
        QVariant recorded;
        QJsonValue restored;
    } cases[] = {
        {"true", true, QJsonValue(true)},
        {"a number", QVariant(qulonglong(2)), QJsonValue(2)},
        {"a text", QStringLiteral("sometimes"), QJsonValue("sometimes")},
        {"a list", QVariantList {1.5, QStringLiteral("x")}, QJsonArray {1.5, "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LeaseFolder folder;
        // Leaves the key as an interrupted lease would, switched off with a journal beside it.
        store(QJsonValue(false));
        writeFile(folder.journal(), earlierJournal(domain, PropertyList::serialize(QVariantMap {{"value", c.recorded}},
                                                                                   PropertyList::Format::binary)));
        ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt);
        EXPECT_EQ(stored(), c.restored);
        EXPECT_FALSE(QFileInfo::exists(folder.journal()));
    }
}

TEST(ThumbnailPreferenceLease, aFullDiskFailsTheLeaseAndKeepsTheUsersSettings)
{
    LeaseFolder folder;
    PreferenceStore preferences(domain);
    // These 6000 characters push the preference file over the 4096-byte limit below, while the
    // journal, with little more than the domain and true, stays under it. They have to be written
    // before the limit applies.
    ASSERT_TRUE(preferences.setValue("location", QString(6000, u'x')));
    store(QJsonValue(true));
    // Taken after both settings are stored, so the later comparison covers the unrelated one as
    // well.
    const QByteArray before = readFile(preferences.filePath());
    bool ready = false;
    {
        // The journal fits; the preference file, rewritten whole, does not.
        const FileSizeLimit fullDisk(4096);
        Lifeline lifeline;
        EXPECT_EQ(errorKey([&] {
                      ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt,
                                                    [&] { ready = true; });
                  }),
                  QStringLiteral("无法保存系统截图设置；恢复记录已保留"));
    }
    EXPECT_FALSE(ready);
    EXPECT_EQ(readFile(preferences.filePath()), before);
    EXPECT_EQ(stored(), QJsonValue(true));
    // The setting never changed, so there is nothing left to restore.
    EXPECT_FALSE(QFileInfo::exists(folder.journal()));
}

TEST(ThumbnailPreferenceLease, aFailureAfterTheJournalRestoresFirst)
{
    LeaseFolder folder;
    store(QJsonValue(true));
    // A type of its own shows that the callback's exception reaches the caller as it was thrown,
    // not turned into a lease error.
    struct ReadyFailed : std::runtime_error {
        ReadyFailed() : std::runtime_error("ready failed") {}
    };
    // Stays open throughout, so the restore is brought about by the exception and not by a closed
    // input.
    Lifeline lifeline;
    EXPECT_THROW(ThumbnailPreferenceLease::run(folder.directory, domain, lifeline.input, std::nullopt,
                                               [] { throw ReadyFailed(); }),
                 ReadyFailed);
    EXPECT_EQ(stored(), QJsonValue(true));
    EXPECT_FALSE(QFileInfo::exists(folder.journal()));
}

TEST(ThumbnailPreferenceLease, anUnreadableSettingAtTheEndKeepsTheJournalForRecovery)
{
    LeaseFolder folder;
    store(QJsonValue(true));
    const QString preferences = PreferenceStore(domain).filePath();
    {
        Holder holder(folder.directory);
        ASSERT_TRUE(holder.waitReady());
        // The domain cannot be read when the lease ends.
        ASSERT_TRUE(QFile::remove(preferences));
        // A folder in place of the file makes the read itself fail. A missing file alone could
        // pass for a key the user had deleted.
        ASSERT_TRUE(QDir().mkpath(preferences));
        EXPECT_EQ(errorKey([&] { holder.release(); }), QStringLiteral("无法读取系统截图设置"));
    }
    EXPECT_TRUE(QFileInfo::exists(folder.journal()));

    ASSERT_TRUE(QDir(preferences).removeRecursively());
    // Puts back the false that the lease had written, which went with the removed file. Recovery
    // then finds the key as the lease left it and gives back true.
    store(QJsonValue(false));
    ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, std::nullopt);
    EXPECT_EQ(stored(), QJsonValue(true));
    EXPECT_FALSE(QFileInfo::exists(folder.journal()));
}

TEST(ThumbnailPreferenceLease, inputBytesAreConsumedOneAtATimeAndDoNotEndTheLease)
{
    Lifeline lifeline;
    ASSERT_EQ(::write(lifeline.output, "abc", 3), 3);
    // Three bytes are waiting: the first call leaves 2, the second 1 and the third 0, and each
    // reports the input as still open.
    for (int remaining = 2; remaining >= 0; --remaining) {
        EXPECT_FALSE(ThumbnailPreferenceLease::inputClosed(lifeline.input, 0));
        int pending = -1;
        ASSERT_EQ(::ioctl(lifeline.input, FIONREAD, &pending), 0);
        EXPECT_EQ(pending, remaining);
    }
    // Nothing is pending and the write end is open, so the wait runs out and the answer is still
    // "not closed".
    EXPECT_FALSE(ThumbnailPreferenceLease::inputClosed(lifeline.input, 10));
    lifeline.close();
    EXPECT_TRUE(ThumbnailPreferenceLease::inputClosed(lifeline.input, 0));

    // An invalid descriptor counts as closed, never as a wait that times out.
    EXPECT_TRUE(ThumbnailPreferenceLease::inputClosed(-1, 0));
    // A number that was valid a moment ago, as opposed to -1. Nothing opens a file between the
    // close and the check, so it is not in use again.
    const int closed = ::dup(0);
    ::close(closed);
    EXPECT_TRUE(ThumbnailPreferenceLease::inputClosed(closed, 0));

    // A lease that receives bytes holds on.
    LeaseFolder folder;
    store(QJsonValue(true));
    Holder holder(folder.directory);
    ASSERT_TRUE(holder.waitReady());
    // The second message is only read when the lease went on after the first.
    ASSERT_TRUE(holder.lifeline().sendAndWaitUntilRead("ping"));
    ASSERT_TRUE(holder.lifeline().sendAndWaitUntilRead("ping"));
    EXPECT_EQ(stored(), QJsonValue(false));
    holder.release();
    EXPECT_EQ(stored(), QJsonValue(true));
}

TEST(ThumbnailPreferenceLease, legacyLeftoversAreRemovedOnTheWay)
{
    LeaseFolder folder;
    const LegacyThumbnailRecovery legacy {folder.home.path() + "/agents/recovery.plist"};
    const QString mend = folder.directory + "/TarnwickMend";
    // Run again before each part, since a successful pass removes both leftovers. The nested file
    // means the folder has to be deleted with its contents.
    auto plant = [&] {
        writeFile(legacy.agent, "agent");
        writeFile(mend + "/inner/file", "mend");
    };

    plant();
    // No journal exists here, so the cleanup does not depend on there being a value to restore.
    ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, legacy);
    EXPECT_FALSE(QFileInfo::exists(legacy.agent));
    EXPECT_FALSE(QFileInfo::exists(mend));

    plant();
    {
        Holder holder(folder.directory, legacy);
        ASSERT_TRUE(holder.waitReady());
        EXPECT_FALSE(QFileInfo::exists(legacy.agent));
        EXPECT_FALSE(QFileInfo::exists(mend));
        holder.release();
    }

    // A restore that fails keeps them for the next attempt.
    plant();
    writeFile(folder.journal(), "damaged");
    EXPECT_THROW(ThumbnailPreferenceLease::recoverIfOrphaned(folder.directory, domain, legacy), JsonDecodingError);
    EXPECT_TRUE(QFileInfo::exists(legacy.agent));
    EXPECT_TRUE(QFileInfo::exists(mend));

    // The path is expected inside the test's home, so folder must still be alive here.
    EXPECT_EQ(LegacyThumbnailRecovery::currentUser().agent,
              folder.home.path() + "/Library/LaunchAgents/local.dovrik.tarnwick.thumbnail-recovery.plist");
}

TEST(ThumbnailPreferenceLease, errorsCarryTheLeaseDomainAndTranslatedText)
{
    // The first message lookup fixes the language for the whole process, so this runs apart from
    // the other tests and sets the variable before the error is made.
    RUN_IN_OWN_PROCESS();
    TestHome home;
    home.setEnvironment("VORLANE_LANGUAGE", QStringLiteral("en"));
    const ThumbnailPreferenceLeaseError error =
        ThumbnailPreferenceLease::failure(QStringLiteral("系统没有接受截图缩略图设置"));
    EXPECT_STREQ(ThumbnailPreferenceLeaseError::domain, "Tarnwick.ThumbnailPreference");
    EXPECT_EQ(ThumbnailPreferenceLeaseError::code, 1);
    // The key remains the Chinese source text while the description is translated, so code can
    // compare keys in any language.
    EXPECT_EQ(error.key(), QStringLiteral("系统没有接受截图缩略图设置"));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The system did not accept the screenshot thumbnail setting."));
    EXPECT_EQ(QString::fromStdString(error.what()), error.localizedDescription());
}
