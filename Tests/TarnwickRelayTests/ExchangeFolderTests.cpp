/*
 * Drives a host through plain files in its exchange folder: requests, cancels, heartbeats and
 * status records all live under web-bridge, and pumpOnce makes one pass over them. The tests put
 * files there, run a pass or a cleanup, and compare two results: the frames the host sent, which
 * the fixture gathers in memory, and the entries left in the folders. FIFOs, links and oversized
 * files check that a pass neither hangs on them nor takes them. The last test runs the pump beside
 * a sending main thread, so that both feed one output.
 */
#include "NativeHost.h"
#include "RelayTestSupport.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <ostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Runs `work` on its own thread; false when it is still stuck after 30 s,
// in which case the FIFOs are opened for writing until it is set free.
bool returnsWithoutBlocking(const std::function<void()>& work, const QStringList& fifos) {
    // The future of std::async waits for its work when it is destroyed. Returning while the work
    // is stuck would hang right here, so the loop below has to free it first.
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
        return true;
    }
    // Each round tries every FIFO again, since the work may get past one and then block on the
    // next.
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const QString& fifo : fifos) {
            // With O_NONBLOCK this open fails at once while nobody has the FIFO open for reading,
            // so the helper cannot get stuck itself. When a reader is waiting it succeeds and
            // releases that reader, and the close gives it end of file.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
    }
    // The work has ended by now, but only with help from outside, which still counts as blocking.
    return false;
}

class ExchangeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare message texts in Chinese, so the language is pinned before the host is
        // made.
        home.setEnvironment("VORLANE_LANGUAGE", QStringLiteral("zh-Hans"));
        root = home.path() + "/exchange";
        // The append has no lock of its own, so output may be read only while no pump thread is
        // running.
        host = std::make_unique<NativeHost>(root, [this](const QByteArray& bytes) { output += bytes; });
        bridge = root + "/web-bridge";
    }

    // Returns the frames sent since the last call and empties the buffer, so each check sees only
    // the answers to the step just made.
    QList<QJsonObject> answers() {
        auto frames = decodeFrames(output);
        output.clear();
        return frames;
    }

    // The connectionID ties a request or cancel file to this host; a file carrying another one is
    // not taken.
    QJsonObject addressed(const QString& requestID) const {
        return {{"requestID", requestID}, {"connectionID", host->connectionID()}};
    }

    QStringList entries(const QString& folder) const {
        // Hidden shows dot files such as leftover temporaries, and System shows FIFOs and links to
        // devices, which QDir would otherwise leave out. Sorting by name makes the lists
        // comparable.
        return QDir(bridge + "/" + folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    TestHome home;
    QString root;
    QString bridge;
    QByteArray output;
    // Declared last and so destroyed first, while the output its callback writes to and the home
    // it works in still exist.
    std::unique_ptr<NativeHost> host;
};

TEST_F(ExchangeFixture, heartbeatNamesThisHostInBothFiles) {
    // Seconds with a fraction, the unit of connectedAt. The checks below allow one second of slack
    // on either side.
    const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    host->pumpOnce();
    const QString own = bridge + "/connections/" + host->connectionID() + ".json";
    for (const QString& path : {bridge + "/connected.json", own}) {
        const QJsonObject beat = QJsonDocument::fromJson(readFile(path)).object();
        EXPECT_EQ(beat.value("connectionID").toString(), host->connectionID()) << path.toStdString();
        EXPECT_GE(beat.value("connectedAt").toDouble(), before - 1);
        EXPECT_LE(beat.value("connectedAt").toDouble(), QDateTime::currentMSecsSinceEpoch() / 1000.0 + 1);
    }
    EXPECT_TRUE(answers().isEmpty());
}

TEST_F(ExchangeFixture, claimsAnswersAndDeletesARequestAddressedToIt) {
    const QString id = newRequestID();
    writeFile(bridge + "/requests/one.json", json(addressed(id)));
    host->pumpOnce();
    EXPECT_EQ(answers(), (QList<QJsonObject>{{{"type", "captureRequest"}, {"requestID", id}}}));
    EXPECT_TRUE(entries("requests").isEmpty());
}

// Six files that must stay, each for one reason: another connection, a suffix in capitals, a
// requestID that is a number, a path or no UUID, and text that does not parse. They are left
// rather than deleted, as a file this host cannot take may belong to another one.
TEST_F(ExchangeFixture, leavesRequestsItMustNotTake) {
    const QString id = newRequestID();
    QJsonObject other = addressed(id);
    other["connectionID"] = newRequestID();
    QJsonObject numeric = addressed(id);
    numeric["requestID"] = 42;
    QJsonObject escaping = addressed(id);
    escaping["requestID"] = "../../../outside";
    QJsonObject notUUID = addressed(id);
    notUUID["requestID"] = "abc";
    writeFile(bridge + "/requests/other.json", json(other));
    writeFile(bridge + "/requests/capitals.JSON", json(addressed(id)));
    writeFile(bridge + "/requests/numeric.json", json(numeric));
    writeFile(bridge + "/requests/escaping.json", json(escaping));
    writeFile(bridge + "/requests/not-uuid.json", json(notUUID));
    writeFile(bridge + "/requests/broken.json", "{not json");
    host->pumpOnce();
    // The second pass shows that a file once passed over is not taken later either.
    host->pumpOnce();
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_EQ(entries("requests"), (QStringList{"broken.json", "capitals.JSON", "escaping.json", "not-uuid.json",
                                                "numeric.json", "other.json"}));
    EXPECT_FALSE(QFile::exists(root + "/outside.json"));
    EXPECT_TRUE(entries("status").isEmpty());
}

struct SpecialFile {
    // Also becomes the end of the test's name, so it may hold only letters, digits and underscores
    // and must differ from the others.
    const char* name;
    // Puts the special file at `path`; `outside` is a folder outside the exchange.
    std::function<void(const QString& path, const QJsonObject& request, const QString& outside)> make;
    // GoogleTest finds this function by argument-dependent lookup and prints the name in place of
    // the object's raw bytes.
    friend void PrintTo(const SpecialFile& c, std::ostream* os) { *os << c.name; }
};

class SpecialExchangeFile : public ExchangeFixture, public ::testing::WithParamInterface<SpecialFile> {
protected:
    // One pump pass on its own thread; false when it is still stuck after a
    // while, in which case the FIFOs are opened for writing to set it free.
    bool pumpReturns(const QStringList& fifos) {
        return returnsWithoutBlocking([this] { host->pumpOnce(); }, fifos);
    }
};

// Other programs can put anything in the request and cancel folders: the pump
// reads only small regular files there, never blocks and never follows a link.
TEST_P(SpecialExchangeFile, isLeftAloneWithoutBlockingTheHost) {
    const QString outside = home.path() + "/outside";
    QDir().mkpath(outside);
    const QString cancelled = newRequestID();
    const QString requested = newRequestID();
    const QStringList paths{bridge + "/requests/special.json", bridge + "/cancel/special.json"};
    GetParam().make(paths[0], addressed(requested), outside);
    // The cancel folder gets the same kind of file under a different requestID, so an answer to
    // either one would show up as an extra frame.
    GetParam().make(paths[1], addressed(cancelled), outside);
    // An ordinary request in the same pass is still answered.
    const QString ordinary = newRequestID();
    writeFile(bridge + "/requests/ordinary.json", json(addressed(ordinary)));

    // The paths are passed for every kind, not just for FIFOs. Opening a regular file for writing
    // without O_TRUNC and closing it again leaves its content alone.
    ASSERT_TRUE(pumpReturns(paths));
    EXPECT_EQ(answers(), (QList<QJsonObject>{{{"type", "captureRequest"}, {"requestID", ordinary}}}));
    // The ordinary request is gone and the special file remains, so the pass went round it and did
    // not end there.
    EXPECT_EQ(entries("requests"), QStringList{"special.json"});
    EXPECT_EQ(entries("cancel"), QStringList{"special.json"});
    EXPECT_TRUE(entries("status").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialExchangeFile,
    ::testing::Values(
        SpecialFile{"fifo", [](const QString& path, const QJsonObject&, const QString&) {
                        // An ordinary open for reading blocks on a FIFO until a writer comes, and
                        // here none does.
                        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                    }},
        SpecialFile{"linkToDevZero", [](const QString& path, const QJsonObject&, const QString&) {
                        // This device never reaches end of file, so following the link and reading
                        // to the end would never return.
                        ASSERT_TRUE(QFile::link("/dev/zero", path));
                    }},
        SpecialFile{"linkToARequestElsewhere",
                    [](const QString& path, const QJsonObject& request, const QString& outside) {
                        // The folder's name is requests or cancel, which gives the two calls
                        // separate targets, requests.json and cancel.json, so the second does not
                        // overwrite the first.
                        const QString target = outside + "/" + QFileInfo(path).dir().dirName() + ".json";
                        // The target is a valid request addressed to this host, so the link itself
                        // is the only reason to leave it.
                        writeFile(target, json(request));
                        ASSERT_TRUE(QFile::link(target, path));
                    }},
        SpecialFile{"oversized", [](const QString& path, const QJsonObject& request, const QString&) {
                        // Valid and addressed to this host as well; only the 100,000 characters of
                        // padding make it too large to be read.
                        QJsonObject padded = request;
                        padded["padding"] = QString(100'000, QLatin1Char('x'));
                        writeFile(path, json(padded));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// Cleanup removes connected.json only when it names this host, so it has to look at the content
// first. A FIFO in that place must neither hold it up nor be deleted.
TEST_F(ExchangeFixture, cleanupLeavesAFifoInPlaceOfTheHeartbeat) {
    const QString connected = bridge + "/connected.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(connected).constData(), 0600), 0);
    EXPECT_TRUE(returnsWithoutBlocking([this] { host->cleanup(); }, {connected}));
    EXPECT_TRUE(QFileInfo(connected).exists());
}

TEST_F(ExchangeFixture, statusRecordsGoOnceTheyAreAnHourOld) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto age = [](const QString& path, qint64 seconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-seconds), QFileDevice::FileModificationTime));
    };
    const QString status = bridge + "/status/";
    const QString fresh = newRequestID();
    const QString old = newRequestID();
    host->status(fresh, true, "kept");
    host->status(old, false, "gone");
    // The limit is 3,600 s: 3,601 s is just past it, while 3,500 s leaves the fresh record 100 s
    // of room on a slow machine.
    age(status + old + ".json", 3601);
    age(status + fresh + ".json", 3500);
    // What a writer killed half-way leaves behind.
    writeFile(status + "." + old + ".json.tmp", "{");
    age(status + "." + old + ".json.tmp", 7200);
    // A folder must survive the removal. The entries helper lists no folders, so it is checked
    // separately below.
    QDir().mkpath(status + "folder");

    // Every host that starts removes them.
    NativeHost second(root, [](const QByteArray&) {});
    EXPECT_EQ(entries("status"), QStringList{fresh + ".json"});
    EXPECT_TRUE(QFileInfo(status + "folder").isDir());

    // Moves the clock instead of the file: the record aged by 3,500 s counts as about 3,700 s old
    // at this time, and goes.
    host->removeOldStatusRecords(now.addSecs(200));
    EXPECT_TRUE(entries("status").isEmpty());
}

TEST_F(ExchangeFixture, cancelFailsTheTransferAndAnswersTwice) {
    const QString id = newRequestID();
    // Announces 10 bytes and sends none, so the transfer is still open, with its partial file,
    // when the cancel arrives.
    const auto start = NativeMessage::decode(json(startMessage(id, 10, 1, 1)));
    host->handle(*start);
    ASSERT_EQ(entries("partial").size(), 1);
    writeFile(bridge + "/cancel/c.json", json(addressed(id)));
    host->pumpOnce();
    const QString cancelled = QStringLiteral("网页截图已取消");
    // Comparing lists checks the order too: first the rejection of the transfer, then the
    // cancelRequest.
    EXPECT_EQ(answers(), (QList<QJsonObject>{{{"type", "rejected"}, {"requestID", id}, {"error", cancelled}},
                                             {{"type", "cancelRequest"}, {"requestID", id}}}));
    EXPECT_TRUE(entries("cancel").isEmpty());
    EXPECT_TRUE(entries("partial").isEmpty());
    EXPECT_FALSE(host->transfer(id));
    const QJsonObject record = readStatus(root, id);
    EXPECT_EQ(record.value("ok"), QJsonValue(false));
    EXPECT_EQ(record.value("message").toString(), cancelled);
}

TEST_F(ExchangeFixture, cancelWithoutOpenTransferStillRecordsAndAnswers) {
    const QString id = newRequestID();
    writeFile(bridge + "/cancel/c.json", json(addressed(id)));
    host->pumpOnce();
    // The same two frames as with an open transfer, although this host never saw a start for the
    // id.
    EXPECT_EQ(answers().size(), 2);
    EXPECT_EQ(readStatus(root, id).value("ok"), QJsonValue(false));
    EXPECT_TRUE(entries("cancel").isEmpty());
}

TEST_F(ExchangeFixture, cancelWithAPathForRequestIDIsLeftAlone) {
    QJsonObject escaping = addressed("x");
    escaping["requestID"] = "../../escaped";
    writeFile(bridge + "/cancel/c.json", json(escaping));
    host->pumpOnce();
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_EQ(entries("cancel"), QStringList{"c.json"});
    // A status record is named after its requestID, so this one would have gone to
    // web-bridge/status/../../escaped.json, which is escaped.json directly under the root.
    EXPECT_FALSE(QFile::exists(root + "/escaped.json"));
}

TEST_F(ExchangeFixture, cleanupRemovesOnlyItsOwnConnectionFiles) {
    host->pumpOnce();
    host->cleanup();
    EXPECT_FALSE(QFile::exists(bridge + "/connected.json"));
    EXPECT_FALSE(QFile::exists(bridge + "/connections/" + host->connectionID() + ".json"));

    // The first cleanup removed both files, so another pass has to write them again before the
    // shared one is given to a different host.
    host->pumpOnce();
    const QString otherHost = newRequestID();
    writeFile(bridge + "/connected.json", json({{"connectionID", otherHost}, {"connectedAt", 1.0}}));
    host->cleanup();
    EXPECT_TRUE(QFile::exists(bridge + "/connected.json"));
    EXPECT_FALSE(QFile::exists(bridge + "/connections/" + host->connectionID() + ".json"));
}

TEST_F(ExchangeFixture, twoHostsKeepTheirOwnConnectionFiles) {
    QByteArray secondOutput;
    NativeHost second(root, [&secondOutput](const QByteArray& bytes) { secondOutput += bytes; });
    host->pumpOnce();
    second.pumpOnce();
    EXPECT_EQ(QDir(bridge + "/connections").entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(bridge + "/connected.json")).object().value("connectionID").toString(),
              second.connectionID());
    // The second host wrote connected.json last, so the first host's cleanup must leave it; only
    // the cleanup of the host it names removes it.
    host->cleanup();
    EXPECT_TRUE(QFile::exists(bridge + "/connected.json"));
    second.cleanup();
    EXPECT_FALSE(QFile::exists(bridge + "/connected.json"));
}

TEST_F(ExchangeFixture, framesFromThePumpAndTheMainThreadNeverInterleave) {
    // All 40 requests are in place before the pump starts, so its frames can overlap with those of
    // the main thread.
    for (int i = 0; i < 40; ++i) {
        writeFile(bridge + "/requests/r" + QString::number(i) + ".json", json(addressed(newRequestID())));
    }
    host->startRequestPump();
    // Meanwhile the main thread sends a stream of rejections.
    for (int i = 0; i < 400; ++i) {
        // Each call sends one rejected frame. The long text gives a badly timed write more to cut
        // into.
        host->fail(newRequestID(), QString(200, QLatin1Char('x')));
    }
    EXPECT_TRUE(waitUntil([&] { return entries("requests").isEmpty(); }, 30000));
    // The host goes before output is read, since nothing in this test guards the buffer against
    // the pump's thread.
    host.reset();
    const auto frames = answers();
    int requests = 0;
    for (const auto& frame : frames) {
        requests += frame.value("type").toString() == "captureRequest";
    }
    EXPECT_EQ(requests, 40);
    // 40 captureRequest frames and 400 rejections. A frame written into the middle of another
    // would put the length prefixes out of step and spoil the count.
    EXPECT_EQ(frames.size(), 440);
}

}  // namespace
