/*
 * Plays the browser's side against a host: messages go in through handle or serveFrame, and the
 * frames sent back are gathered in memory. A transfer runs from captureStart through chunks
 * numbered from 0 to captureEnd. Its bytes collect in a file under web-bridge/partial, and an
 * accepted capture ends up in web-incoming. Many tests break one step and then check all traces of
 * the outcome together: the answer, the status record and the files. Reading the answers empties
 * the buffer, so the next check sees only what came later.
 */
#include "NativeHost.h"
#include "RelayTestSupport.h"
#include "TestSupport.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileError.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// The texts tell at which stage a transfer ended: limitsText refuses a start, chunkText a chunk,
// sizeText an end whose byte counts disagree or that has no open transfer, and invalidText a
// complete file that does not pass as a PNG of the stated size. The same text goes into the answer
// and into the status record.
const QString limitsText = QStringLiteral("网页截图尺寸或字节数超出限制");
const QString chunkText = QStringLiteral("网页截图分块顺序或数据无效");
const QString sizeText = QStringLiteral("网页截图字节数不一致");
const QString invalidText = QStringLiteral("图片无法读取，可能尚未写入完成或文件已损坏。");

// A host over a temporary data folder whose answers are collected in memory.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The texts above are compared literally, so the language is fixed before the host is
        // made.
        home.setEnvironment("VORLANE_LANGUAGE", QStringLiteral("zh-Hans"));
        root = home.path() + "/data-root";
        host = std::make_unique<NativeHost>(root, [this](const QByteArray& bytes) { output += bytes; });
    }

    void handle(const QJsonObject& object) {
        const auto message = NativeMessage::decode(QJsonDocument(object).toJson());
        // A failed ASSERT leaves only this helper. It keeps an empty message from being
        // dereferenced, but the calling test carries on.
        ASSERT_TRUE(message) << QJsonDocument(object).toJson().toStdString();
        host->handle(*message);
    }

    void handleAll(const QList<QJsonObject>& objects) {
        for (const auto& object : objects) {
            handle(object);
        }
    }

    QList<QJsonObject> answers() {
        // Empties the buffer as well, so a second call straight after returns nothing.
        auto frames = decodeFrames(output);
        output.clear();
        return frames;
    }

    QStringList partialFiles() const {
        // Hidden files count too, so a leftover under a dot name would not be missed.
        return QDir(root + "/web-bridge/partial").entryList(QDir::Files | QDir::Hidden);
    }

    QString capturePath(const QString& requestID) const {
        return root + "/web-incoming/web-capture-" + requestID + ".png";
    }

    // The transfer ended as rejected with this text: one answer, a matching
    // status record and no partial file left.
    void expectRejected(const QString& requestID, const QString& text) {
        const auto frames = answers();
        // Exactly one answer is expected since the buffer was last emptied, so earlier answers
        // have to be read before the step under test.
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0], (QJsonObject{{"type", "rejected"}, {"requestID", requestID}, {"error", text}}));
        const QJsonObject record = readStatus(root, requestID);
        EXPECT_EQ(record.value("ok"), QJsonValue(false));
        EXPECT_EQ(record.value("message").toString(), text);
        EXPECT_EQ(record.value("requestID").toString(), requestID);
        EXPECT_TRUE(record.value("updatedAt").isDouble());
        EXPECT_FALSE(host->transfer(requestID));
        // Filtered by this request, because other transfers may rightly still be open, as in the
        // test that keeps eight of them.
        EXPECT_TRUE(partialFiles().filter(requestID).isEmpty()) << partialFiles().join(",").toStdString();
        // Tests where a capture already lies at this path cannot use this helper and make their
        // checks one by one.
        EXPECT_FALSE(QFile::exists(capturePath(requestID)));
    }

    TestHome home;
    QString root;
    QByteArray output;
    // Declared after home and output, so it is destroyed before them and never outlives the buffer
    // its callback writes to.
    std::unique_ptr<NativeHost> host;
    // GoogleTest builds a new fixture for every test, so each one works with an id of its own.
    const QString id = newRequestID();
};

TEST_F(HostFixture, preparesTheExchangeFolders) {
    for (const char* folder : {"web-bridge/connections", "web-bridge/requests", "web-bridge/cancel",
                               "web-bridge/partial", "web-bridge/status", "web-incoming"}) {
        EXPECT_TRUE(QFileInfo(root + "/" + folder).isDir()) << folder;
    }
    EXPECT_TRUE(JsonCodec::isUuidText(host->connectionID()));
    // The host's own id is in capitals, whereas a requestID is echoed in whatever case it arrived.
    EXPECT_EQ(host->connectionID(), host->connectionID().toUpper());
}

TEST_F(HostFixture, storesAPngSentInChunksAndAcceptsItOnce) {
    const QByteArray png = pngBytes(40, 30);
    // 97 is not a multiple of 3, so the base64 text of a full chunk ends in padding, and every
    // chunk has to be decoded by itself.
    handleAll(transferMessages(id, png, 40, 30, 97));
    EXPECT_EQ(readFile(capturePath(id)), png);
    const auto frames = answers();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0], (QJsonObject{{"type", "accepted"}, {"requestID", id}, {"width", 40}, {"height", 30}}));
    const QJsonObject record = readStatus(root, id);
    EXPECT_EQ(record.value("ok"), QJsonValue(true));
    EXPECT_EQ(record.value("message").toString(), QStringLiteral("网页截图已接收"));
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(HostFixture, echoesALowerCaseRequestIDUnchanged) {
    const QString lower = id.toLower();
    const QByteArray png = pngBytes(3, 2);
    handleAll(transferMessages(lower, png, 3, 2, 1000));
    // The stored file's name keeps the spelling of the request too, not just the answer.
    EXPECT_TRUE(QFile::exists(capturePath(lower)));
    const auto frames = answers();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].value("requestID").toString(), lower);
}

TEST_F(HostFixture, ignoresMessagesWithoutAUUIDRequestID) {
    // Undefined stands for a message that lacks the key altogether.
    for (const QJsonValue& requestID : {QJsonValue("abc"), QJsonValue(QJsonValue::Undefined),
                                       QJsonValue("../../escape-0000-0000-0000-000000000000")}) {
        QJsonObject error{{"type", "captureError"}, {"error", "x"}};
        QJsonObject start = startMessage("", 10, 1, 1);
        if (requestID.isUndefined()) {
            start.remove("requestID");
        } else {
            error["requestID"] = requestID;
            start["requestID"] = requestID;
        }
        handle(error);
        handle(start);
    }
    // Answers and status records are both filed under the requestID, so without a valid one there
    // is nothing to send or to write.
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_TRUE(QDir(root + "/web-bridge/status").isEmpty());
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(HostFixture, ignoresUnknownTypesWithoutAnswer) {
    // Type names are matched with their case: the fields are complete, but capturestart is not
    // captureStart and opens nothing.
    handle({{"type", "capturestart"}, {"requestID", id}, {"totalBytes", 10}, {"width", 1}, {"height", 1}});
    handle({{"type", "ping"}, {"requestID", id}});
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_FALSE(host->transfer(id));
}

struct StartCase {
    const char* name;
    QJsonObject fields;
    bool accepted;
    // GoogleTest prints a parameter through this function; without it a failure would show raw
    // bytes. The name is also used as the end of the test's name, so it may hold only letters,
    // digits and underscores.
    friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class StartLimits : public HostFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLimits, opensOnlyTransfersWithinTheLimits) {
    QJsonObject start{{"type", "captureStart"}, {"requestID", id}};
    const QJsonObject& fields = GetParam().fields;
    // Only the fields of the case are copied onto the bare start, so one that the case leaves out
    // is truly missing from the message.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        start[it.key()] = it.value();
    }
    handle(start);
    if (GetParam().accepted) {
        // A start that is in order gets no answer; the sender hears something only when the
        // transfer ends or fails.
        EXPECT_TRUE(answers().isEmpty());
        ASSERT_TRUE(host->transfer(id));
        EXPECT_EQ(host->transfer(id)->expected, fields.value("totalBytes").toInteger());
        EXPECT_EQ(partialFiles().size(), 1);
    } else {
        expectRejected(id, limitsText);
    }
}

// The limits are 80,000,000 pixels and 160,000,000 bytes. 10,000 × 8,000 is just allowed, and
// 10,000 × 8,001 = 80,010,000 is not. The product of hugeSides does not fit in 64 bits, and the
// one of negativeSides is a harmless-looking 25, so checking the product alone would not do: the
// sides themselves have to be checked first.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartLimits,
    ::testing::Values(
        StartCase{"largestArea", {{"totalBytes", 100}, {"width", 10000}, {"height", 8000}}, true},
        StartCase{"areaAboveLimit", {{"totalBytes", 100}, {"width", 10000}, {"height", 8001}}, false},
        StartCase{"hugeSides", {{"totalBytes", 100}, {"width", 9223372036854775807LL}, {"height", 9223372036854775807LL}}, false},
        StartCase{"negativeSides", {{"totalBytes", 100}, {"width", -5}, {"height", -5}}, false},
        StartCase{"largestTotal", {{"totalBytes", 160000000}, {"width", 1}, {"height", 1}}, true},
        StartCase{"totalAboveLimit", {{"totalBytes", 160000001}, {"width", 1}, {"height", 1}}, false},
        StartCase{"zeroTotal", {{"totalBytes", 0}, {"width", 1}, {"height", 1}}, false},
        StartCase{"negativeTotal", {{"totalBytes", -1}, {"width", 1}, {"height", 1}}, false},
        StartCase{"missingTotal", {{"width", 1}, {"height", 1}}, false},
        StartCase{"missingHeight", {{"totalBytes", 100}, {"width", 1}}, false},
        StartCase{"zeroWidth", {{"totalBytes", 100}, {"width", 0}, {"height", 1}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, secondStartForAnOpenRequestEndsTheTransfer) {
    handle(startMessage(id, 10, 1, 1));
    handle(startMessage(id, 10, 1, 1));
    expectRejected(id, limitsText);
    // The refused second start also closed the first transfer, so a chunk that would have been the
    // right first one finds nothing open.
    handle(chunkMessage(id, 0, "abc"));
    expectRejected(id, chunkText);
}

struct ChunkCase {
    const char* name;
    // Applied to a transfer of 10 bytes whose first chunk of 4 bytes arrived.
    QJsonObject chunk;
    friend void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }
};

class ChunkRejection : public HostFixture, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkRejection, endsTheTransferWithTheChunkText) {
    handle(startMessage(id, 10, 1, 1));
    handle(chunkMessage(id, 0, "abcd"));
    // Shows that the good first chunk went through in silence, so the one answer counted below
    // belongs to the bad chunk.
    ASSERT_TRUE(answers().isEmpty());
    QJsonObject chunk{{"type", "captureChunk"}, {"requestID", id}};
    for (auto it = GetParam().chunk.begin(); it != GetParam().chunk.end(); ++it) {
        chunk[it.key()] = it.value();
    }
    handle(chunk);
    expectRejected(id, chunkText);
}

// Index 1 is the one due. The data of beyondAnnouncedSize decodes to 7 bytes, and 4 + 7 = 11 is
// more than the 10 announced. In the other cases the data would fit, so the index, the missing
// field or the form of the base64 text is the sole reason for the refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkRejection,
    ::testing::Values(ChunkCase{"skippedIndex", {{"index", 2}, {"data", "YWJj"}}},
                      ChunkCase{"repeatedIndex", {{"index", 0}, {"data", "YWJj"}}},
                      ChunkCase{"missingIndex", {{"data", "YWJj"}}},
                      ChunkCase{"missingData", {{"index", 1}}},
                      ChunkCase{"lineBreakInData", {{"index", 1}, {"data", "YWJj\nYWJj"}}},
                      ChunkCase{"unpaddedData", {{"index", 1}, {"data", "YWI"}}},
                      ChunkCase{"beyondAnnouncedSize", {{"index", 1}, {"data", "YWJjZGVmZw=="}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Beyond the parser's nesting limit, once whole and once cut short.
const std::string nestedTooDeepText = R"({"type":"captureChunk","requestID":"@ID@","index":0,"data":"YQ==","tab":)" +
                                      std::string(5000, '[') + "{\"a\":[1,{}]}" + std::string(5000, ']') + "}";
// Points into the string above, which stays valid because that string is a constant that lives for
// the whole run.
const char* const nestedTooDeep = nestedTooDeepText.c_str();
// The 5,000 brackets are never closed, so this is not a whole JSON object, and unlike the text
// above it gets no answer.
const std::string nestedCutShortText = R"({"type":"captureError","requestID":"@ID@","tab":)" + std::string(5000, '[') + "}";
const char* const nestedCutShort = nestedCutShortText.c_str();

// Payloads that do not decode as a message; "@ID@" stands for the request.
struct UnreadableCase {
    const char* name;
    // Raw text and not a QJsonObject, which could hold neither broken syntax nor bytes that are
    // not UTF-8.
    const char* payload;
    // The refusal the request gets; none when the payload names no request.
    std::optional<QString> text;
    friend void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }
};

class UnreadableMessage : public HostFixture, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableMessage, isAnsweredWhenItNamesItsRequestAndEndsTheOpenTransfer) {
    // Opened first, so the test can tell whether the unreadable payload ended it or left it alone.
    handle(startMessage(id, 10, 1, 1));
    ASSERT_TRUE(answers().isEmpty());
    const QByteArray payload = QByteArray(GetParam().payload).replace("@ID@", id.toUtf8());
    // Guards the case itself: a payload that does decode would take the ordinary way and prove
    // nothing here.
    ASSERT_FALSE(NativeMessage::decode(payload));
    // Takes the bytes of a frame as they arrive, whereas handle needs a message that has already
    // been decoded.
    host->serveFrame(payload);
    if (GetParam().text) {
        expectRejected(id, *GetParam().text);
    } else {
        EXPECT_TRUE(answers().isEmpty());
        EXPECT_TRUE(host->transfer(id)) << "a payload that names no request ends nothing";
    }
}

// The refusal follows the payload's type although the message as a whole cannot be decoded:
// limitsText for a start, chunkText for a chunk, sizeText for an end and the default text for an
// error. That takes one whole JSON object with a known type and a UUID as requestID. Where one of
// these is lacking there is no answer, and the open transfer lives on. 9223372036854775808 is 2 to
// the power of 63, one more than a qint64 can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableMessage,
    ::testing::Values(
        UnreadableCase{"startWithFractionalWidth",
                       R"({"type":"captureStart","requestID":"@ID@","totalBytes":10,"width":1.5,"height":1})", limitsText},
        UnreadableCase{"startWithTotalOf2To63",
                       R"({"type":"captureStart","requestID":"@ID@","totalBytes":9223372036854775808,"width":1,"height":1})",
                       limitsText},
        UnreadableCase{"chunkWithIndexAsText", R"({"type":"captureChunk","requestID":"@ID@","index":"0","data":"YQ=="})",
                       chunkText},
        UnreadableCase{"endWithFractionalTotal", R"({"type":"captureEnd","requestID":"@ID@","totalBytes":2.5})", sizeText},
        UnreadableCase{"errorWithTextThatIsNotUTF8", "{\"type\":\"captureError\",\"requestID\":\"@ID@\",\"error\":\"tab \xff\"}",
                       QStringLiteral("网页截图失败")},
        UnreadableCase{"errorWithAnotherKeyNotUTF8",
                       "{\"type\":\"captureError\",\"tab\":\"\xc3\x28\",\"requestID\":\"@ID@\",\"error\":\"closed\"}",
                       QStringLiteral("网页截图失败")},
        UnreadableCase{"startWithATotalBeyondAnyNumber",
                       R"({"type":"captureStart","requestID":"@ID@","totalBytes":1e999,"width":1,"height":1})", limitsText},
        UnreadableCase{"chunkWithAnotherKeyNestedTooDeep", nestedTooDeep, chunkText},
        UnreadableCase{"notJSON", "not json @ID@", std::nullopt},
        UnreadableCase{"deepNestingCutShort", nestedCutShort, std::nullopt},
        UnreadableCase{"hugeNumberAfterTheObject", R"({"type":"captureError","requestID":"@ID@"} 1e999)", std::nullopt},
        UnreadableCase{"cutShort", R"({"type":"captureError","requestID":"@ID@")", std::nullopt},
        UnreadableCase{"requestIDNotAUUID", R"({"type":"captureStart","requestID":"@ID@x","width":1.5})", std::nullopt},
        UnreadableCase{"typeNotUTF8", "{\"type\":\"captureError\xff\",\"requestID\":\"@ID@\"}", std::nullopt},
        UnreadableCase{"typeAsNumber", R"({"type":4,"requestID":"@ID@"})", std::nullopt},
        UnreadableCase{"unknownType", R"({"type":"ping","requestID":"@ID@","index":1.5})", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The browser refuses a frame holding a surrogate without its pair, and with
// it the whole connection: such a text is answered and recorded with U+FFFD.
TEST_F(HostFixture, answersAnErrorTextWithALoneSurrogateInAFormTheBrowserReads) {
    // A high surrogate, D800 to DBFF, counts only with a low one, DC00 to DFFF, directly after it.
    // The fourth case has both in the wrong order, so each becomes its own U+FFFD. The last is a
    // proper pair and stays one character.
    const struct {
        const char* escaped;
        QString answered;
    } cases[] = {
        {R"(\ud800)", QStringLiteral("\uFFFD")},
        {R"(a\udc00b)", QStringLiteral("a\uFFFDb")},
        {R"(\ud800\ud800x)", QStringLiteral("\uFFFD\uFFFDx")},
        {R"(\udc00\ud800)", QStringLiteral("\uFFFD\uFFFD")},
        {R"(\ud83d\ude00)", QStringLiteral("\U0001F600")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        // A new id for each case gives each its own status record to read.
        const QString request = newRequestID();
        host->serveFrame(R"({"type":"captureError","requestID":")" + request.toUtf8() + R"(","error":")" + c.escaped +
                         R"("})");
        // Copied now, because expectRejected empties output when it reads the answers.
        const QByteArray frames = output;
        const QByteArray record = readFile(root + "/web-bridge/status/" + request + ".json");
        expectRejected(request, c.answered);
        for (const QByteArray& bytes : {frames, record}) {
            // JSON could also carry a lone surrogate as an escape, which would pass the UTF-8
            // check below. Lower-casing first finds the escape in either spelling.
            EXPECT_FALSE(bytes.toLower().contains("\\ud")) << bytes.toStdString();
            EXPECT_TRUE(QUtf8StringView(bytes).isValidUtf8()) << bytes.toStdString();
        }
    }
}

TEST_F(HostFixture, rejectsAChunkWithoutAnOpenTransfer) {
    handle(chunkMessage(id, 0, "abc"));
    expectRejected(id, chunkText);
}

TEST_F(HostFixture, refusesAChunkDecodingToMoreThanTheChunkLimit) {
    handle(startMessage(id, 1'000'000, 1, 1));
    // One byte above the limit of 750,000. The announced total of 1,000,000 would have room for
    // it, so the size of the chunk is the only reason to refuse.
    handle(chunkMessage(id, 0, QByteArray(750'001, 'a')));
    expectRejected(id, chunkText);
}

TEST_F(HostFixture, acceptsAChunkOfExactlyTheChunkLimit) {
    handle(startMessage(id, 1'000'000, 1, 1));
    handle(chunkMessage(id, 0, QByteArray(750'000, 'a')));
    EXPECT_TRUE(answers().isEmpty());
    // Counts decoded bytes, not the 1,000,000 characters of base64 that carried them.
    EXPECT_EQ(host->transfer(id)->bytes, 750'000);
}

TEST_F(HostFixture, failsTheChunkWhenThePartialFileIsGone) {
    handle(startMessage(id, 10, 1, 1));
    // Removed while the transfer is open. The chunk must then fail; creating the file anew would
    // lose what had been written before.
    ASSERT_TRUE(QFile::remove(host->transfer(id)->url));
    handle(chunkMessage(id, 0, "abc"));
    const auto frames = answers();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].value("type").toString(), "rejected");
    EXPECT_FALSE(frames[0].value("error").toString().isEmpty());
    // The chunk itself was in order, so its text would point at the wrong cause.
    EXPECT_NE(frames[0].value("error").toString(), chunkText);
    // The file error in the user's language, naming the file, like every other file failure.
    EXPECT_EQ(frames[0].value("error").toString(),
              QStringLiteral("文件“") + host->connectionID() + "_" + id + QStringLiteral(".png.part”不存在。"));
}

TEST_F(HostFixture, endReportsAVanishedPartialFileInTheUsersLanguage) {
    const QByteArray png = pngBytes(4, 4);
    auto messages = transferMessages(id, png, 4, 4, 1000);
    // Holds back the end, so that the file vanishes after all bytes have arrived but before the
    // host checks and stores it.
    const QJsonObject end = messages.takeLast();
    handleAll(messages);
    ASSERT_TRUE(QFile::remove(host->transfer(id)->url));
    handle(end);
    expectRejected(id, QStringLiteral("文件“") + host->connectionID() + "_" + id + QStringLiteral(".png.part”不存在。"));
}

struct SwapCase {
    const char* name;
    // Messages sent before the partial file's name is given to a link; the
    // next one is the first to meet the link.
    int before;
    friend void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }
};

class PartialSwap : public HostFixture, public ::testing::WithParamInterface<SwapCase> {};

// Another program puts a link to one of the user's files at the partial
// file's name: no chunk lands in that file and the link is never stored.
TEST_P(PartialSwap, neverWritesThroughNorStoresALinkAtThePartialName) {
    const QByteArray png = pngBytes(6, 5);
    // Half the size plus one always makes two chunks, for example 51 and 49 bytes out of 100. With
    // the start and the end that gives four messages.
    const auto messages = transferMessages(id, png, 6, 5, png.size() / 2 + 1);
    ASSERT_EQ(messages.size(), 4);
    const QString outside = home.path() + "/outside.png";
    // Itself a valid capture of the announced size, so storing it would be accepted.
    writeFile(outside, png);
    // A count of 1 stops after the start, 2 after the first chunk and 3 after both chunks. The
    // message at that same index is then the first one after the swap.
    for (int i = 0; i < GetParam().before; ++i) {
        handle(messages[i]);
    }
    ASSERT_TRUE(answers().isEmpty());
    const QString partial = host->transfer(id)->url;
    // QFile::link does not replace an existing entry, so the name has to be freed first.
    ASSERT_TRUE(QFile::remove(partial));
    ASSERT_TRUE(QFile::link(outside, partial));
    handle(messages[GetParam().before]);
    // The link is reported as a file that does not exist, although its target is there and
    // readable.
    expectRejected(id, QStringLiteral("文件“") + QFileInfo(partial).fileName() + QStringLiteral("”不存在。"));
    // A chunk written through the link would have changed these bytes.
    EXPECT_EQ(readFile(outside), png);
    EXPECT_TRUE(QDir(root + "/web-incoming").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialSwap,
                         ::testing::Values(SwapCase{"beforeTheFirstChunk", 1}, SwapCase{"beforeTheSecondChunk", 2},
                                           SwapCase{"beforeTheEnd", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    // Without a value the end message carries no totalBytes at all.
    std::optional<qint64> totalBytes;
    friend void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }
};

class EndMismatch : public HostFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndMismatch, rejectsWithTheSizeText) {
    const QByteArray png = pngBytes(4, 4);
    handle(startMessage(id, png.size(), 4, 4));
    // Every announced byte arrives and the image is good, so the total in the end message is the
    // only thing wrong.
    handle(chunkMessage(id, 0, png));
    QJsonObject end{{"type", "captureEnd"}, {"requestID", id}};
    if (GetParam().totalBytes) {
        end["totalBytes"] = *GetParam().totalBytes == -1 ? png.size() : *GetParam().totalBytes;
    }
    handle(end);
    expectRejected(id, sizeText);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndMismatch,
                         ::testing::Values(EndCase{"missingTotal", std::nullopt}, EndCase{"otherTotal", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, rejectsAnEndBeforeEveryAnnouncedByteArrived) {
    const QByteArray png = pngBytes(4, 4);
    // Announces one byte more than is sent. The total in the end message matches the bytes
    // received, so the refusal has to come from the announced size.
    handle(startMessage(id, png.size() + 1, 4, 4));
    handle(chunkMessage(id, 0, png));
    handle(endMessage(id, png.size(), 4, 4));
    expectRejected(id, sizeText);
}

TEST_F(HostFixture, rejectsAnEndWithoutTransfer) {
    // No start came before, so there is nothing to compare the total with, and the size text is
    // the answer all the same.
    handle(endMessage(id, 10, 1, 1));
    expectRejected(id, sizeText);
}

TEST_F(HostFixture, rejectsFilesThatAreNotPngWithTheInvalidImageText) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray jpeg = encodedImage(image, "JPEG");
    QByteArray brokenPng = pngBytes(8, 8);
    // Half a PNG still begins with the right signature, so looking at the first bytes would not be
    // enough to refuse it.
    brokenPng.truncate(brokenPng.size() / 2);
    for (const QByteArray& file : {jpeg, brokenPng, QByteArray("\x89PNG")}) {
        // The same id serves for all three files, because a rejected transfer leaves nothing open
        // that would block a new start.
        handleAll(transferMessages(id, file, 8, 8, 1000));
        expectRejected(id, invalidText);
    }
}

TEST_F(HostFixture, comparesTheSizeOnlyWhenBothSidesAreGiven) {
    const QByteArray png = pngBytes(5, 6);
    // The image is 5 by 6 and the messages say 6 by 5. The area is the same, so the sides must be
    // compared one by one.
    handleAll(transferMessages(id, png, 6, 5, 1000));
    expectRejected(id, invalidText);

    const QString other = newRequestID();
    auto messages = transferMessages(other, png, 5, 6, 1000);
    messages.last().remove("height");
    // Plainly wrong, but with the height removed the end message gives no full size to compare, so
    // the capture is still accepted.
    messages.last()["width"] = 999;
    handleAll(messages);
    // For an empty list value(0) gives an empty object, so a missing answer fails the check and
    // does not read past the end.
    EXPECT_EQ(answers().value(0).value("type").toString(), "accepted");
}

TEST_F(HostFixture, neverReplacesAnExistingCapture) {
    // Occupies the final name before the transfer. The helper for rejections expects no file
    // there, so the checks below are written out.
    writeFile(capturePath(id), "earlier");
    handleAll(transferMessages(id, pngBytes(2, 2), 2, 2, 1000));
    const auto frames = answers();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].value("type").toString(), "rejected");
    EXPECT_FALSE(frames[0].value("error").toString().isEmpty());
    EXPECT_EQ(frames[0].value("error").toString(),
              QStringLiteral("无法存储文件“web-capture-") + id + QStringLiteral(".png”，因为已存在同名文件。"));
    EXPECT_EQ(readFile(capturePath(id)), QByteArray("earlier"));
    EXPECT_TRUE(partialFiles().isEmpty());
    EXPECT_EQ(readStatus(root, id).value("ok"), QJsonValue(false));
}

TEST_F(HostFixture, captureErrorRejectsWithTheExtensionsTextOrTheDefault) {
    handle(startMessage(id, 10, 1, 1));
    // An empty text is passed on as it is; only a missing one is replaced by the default.
    handle({{"type", "captureError"}, {"requestID", id}, {"error", ""}});
    expectRejected(id, "");
    // The transfer is already closed by now, yet an error for a request without one is answered
    // and recorded too.
    handle({{"type", "captureError"}, {"requestID", id}});
    expectRejected(id, QStringLiteral("网页截图失败"));
}

TEST_F(HostFixture, laterOutcomeReplacesTheStatusRecord) {
    handle({{"type", "captureError"}, {"requestID", id}});
    handleAll(transferMessages(id, pngBytes(2, 2), 2, 2, 1000));
    // There is one record for each requestID, and here the success takes the place of the earlier
    // failure.
    EXPECT_EQ(readStatus(root, id).value("ok"), QJsonValue(true));
}

TEST_F(HostFixture, secondEndAfterAnAcceptedCaptureIsRejectedAndChangesNothing) {
    const QByteArray png = pngBytes(7, 3);
    const auto messages = transferMessages(id, png, 7, 3, 1000);
    handleAll(messages);
    ASSERT_EQ(answers().value(0).value("type").toString(), "accepted");
    // Kept whole, with its updatedAt, for the comparison after the second end.
    const QJsonObject accepted = readStatus(root, id);

    handle(messages.last());
    const auto frames = answers();
    ASSERT_EQ(frames.size(), 1);
    // The sender is told of the refusal, but the record is not turned into a failure: the stored
    // capture would otherwise be described as missing.
    EXPECT_EQ(frames[0], (QJsonObject{{"type", "rejected"}, {"requestID", id}, {"error", sizeText}}));
    // The stored capture and the record that describes it stay as they were.
    EXPECT_EQ(readFile(capturePath(id)), png);
    EXPECT_EQ(QDir(root + "/web-incoming").entryList(QDir::Files | QDir::Hidden).size(), 1);
    EXPECT_EQ(readStatus(root, id), accepted);
    EXPECT_TRUE(partialFiles().isEmpty());
    EXPECT_FALSE(host->transfer(id));
}

TEST_F(HostFixture, hostThatLosesTheRaceForARequestKeepsTheWinnersRecord) {
    QByteArray otherOutput;
    // A second host on the same folders, with a buffer of its own so that the answers of the two
    // can be told apart.
    NativeHost other(root, [&otherOutput](const QByteArray& bytes) { otherOutput += bytes; });
    const QByteArray png = pngBytes(5, 4);
    auto messages = transferMessages(id, png, 5, 4, 1000);
    const QJsonObject end = messages.takeLast();
    for (const auto& object : messages) {
        // Both hosts receive the same start and chunks. A partial file's name begins with the
        // connectionID, so they do not write into one file.
        handle(object);
        other.handle(*NativeMessage::decode(QJsonDocument(object).toJson()));
    }
    handle(end);
    ASSERT_EQ(answers().value(0).value("type").toString(), "accepted");
    // The first host has already stored its capture under the name both would use, so this end can
    // only be rejected.
    other.handle(*NativeMessage::decode(QJsonDocument(end).toJson()));
    EXPECT_EQ(decodeFrames(otherOutput).value(0).value("type").toString(), "rejected");

    const QJsonObject record = readStatus(root, id);
    // The rejection by the second host must not overwrite the success recorded by the first.
    EXPECT_EQ(record.value("ok"), QJsonValue(true));
    EXPECT_EQ(record.value("message").toString(), QStringLiteral("网页截图已接收"));
    EXPECT_EQ(readFile(capturePath(id)), png);
    EXPECT_TRUE(partialFiles().isEmpty());
}

TEST_F(HostFixture, oneConnectionKeepsAtMostEightTransfersOpen) {
    QStringList open;
    for (int i = 0; i < 8; ++i) {
        open.append(newRequestID());
        // 100 bytes each is far below the joint limit on announced bytes, so only the number of
        // open transfers can refuse the ninth.
        handle(startMessage(open.last(), 100, 1, 1));
    }
    ASSERT_TRUE(answers().isEmpty());
    handle(startMessage(id, 100, 1, 1));
    expectRejected(id, limitsText);
    for (const QString& requestID : open) {
        // Refusing the ninth start must not cost any of the eight their place.
        EXPECT_TRUE(host->transfer(requestID)) << requestID.toStdString();
    }
    EXPECT_EQ(partialFiles().size(), 8);

    // A finished transfer makes room for the next.
    handle({{"type", "captureError"}, {"requestID", open.first()}});
    ASSERT_EQ(answers().size(), 1);
    handle(startMessage(id, 100, 1, 1));
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_TRUE(host->transfer(id));
}

TEST_F(HostFixture, openTransfersTogetherAnnounceAtMostOneLargestCapture) {
    const QString large = newRequestID();
    // The announced totals of all open transfers may add up to 160,000,000 bytes. With this one
    // open, 2 more bytes make 160,000,001 and are refused, while 1 more just fits. No chunk is
    // sent, so it is the announced sizes that count.
    handle(startMessage(large, 159'999'999, 1, 1));
    handle(startMessage(id, 2, 1, 1));
    expectRejected(id, limitsText);
    // The refusal concerns only the new request; the large transfer stays open.
    EXPECT_TRUE(host->transfer(large));
    handle(startMessage(id, 1, 1, 1));
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_TRUE(host->transfer(id));
}

struct LayoutCase {
    const char* name;
    QImage::Format format;
    bool accepted;
    friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class CaptureLayout : public HostFixture, public ::testing::WithParamInterface<LayoutCase> {};

// Every PNG layout the decoder holds at four bytes a pixel or less is checked
// and stored; one it can only hold at 16 bits a channel is refused unread.
TEST_P(CaptureLayout, storesLayoutsDecodedAtEightBitsAndRefusesSixteenBitColour) {
    // Decodes a sample and converts its pixels, so that the PNG written from it has the layout
    // under test.
    QImage image = QImage::fromData(pngBytes(9, 7)).convertToFormat(GetParam().format);
    ASSERT_FALSE(image.isNull());
    const QByteArray png = encodedImage(image, "PNG");
    handleAll(transferMessages(id, png, 9, 7, 100));
    if (GetParam().accepted) {
        EXPECT_EQ(answers(), (QList<QJsonObject>{{{"type", "accepted"}, {"requestID", id}, {"width", 9}, {"height", 7}}}));
        EXPECT_EQ(readFile(capturePath(id)), png);
    } else {
        expectRejected(id, invalidText);
    }
}

// The grey16 case is accepted despite its 16 bits, since a single channel takes only two bytes a
// pixel. Both refused formats hold four channels of two bytes, which makes 8 bytes a pixel and is
// above the limit of four.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureLayout,
    ::testing::Values(LayoutCase{"rgb", QImage::Format_RGB32, true}, LayoutCase{"rgba", QImage::Format_ARGB32, true},
                      LayoutCase{"palette", QImage::Format_Indexed8, true},
                      LayoutCase{"mono", QImage::Format_Mono, true},
                      LayoutCase{"grey", QImage::Format_Grayscale8, true},
                      LayoutCase{"grey16", QImage::Format_Grayscale16, true},
                      LayoutCase{"rgb16", QImage::Format_RGBX64, false},
                      LayoutCase{"rgba16", QImage::Format_RGBA64, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, blankCaptureOfTheLargestAreaIsChecked) {
    // The area is exactly the 80,000,000 pixels allowed. At four bytes a pixel that is 320,000,000
    // bytes once decoded, so a capture the start accepts must not fail later for its decoded size.
    const QByteArray png = blankPng(10000, 8000, 6, 8);
    // Pieces of 700,000 bytes stay below the chunk limit of 750,000.
    handleAll(transferMessages(id, png, 10000, 8000, 700'000));
    EXPECT_EQ(answers(),
              (QList<QJsonObject>{{{"type", "accepted"}, {"requestID", id}, {"width", 10000}, {"height", 8000}}}));
}

TEST_F(HostFixture, cleanupDropsOpenTransfersWithoutAnswers) {
    handle(startMessage(id, 10, 1, 1));
    handle(chunkMessage(id, 0, "abc"));
    ASSERT_EQ(partialFiles().size(), 1);
    // Dropping a transfer here is not a refusal: the partial file goes, but no answer is sent and
    // no status record is written.
    host->cleanup();
    EXPECT_TRUE(partialFiles().isEmpty());
    EXPECT_FALSE(host->transfer(id));
    EXPECT_TRUE(answers().isEmpty());
    EXPECT_FALSE(QFile::exists(root + "/web-bridge/status/" + id + ".json"));
}

TEST(NativeHostSetup, throwsWhenAFolderCannotBeCreated) {
    TestHome home;
    const QString root = home.path() + "/blocked";
    // A plain file under this name keeps the folders below it from being created whatever rights
    // the test runs with, whereas withdrawn permissions would not stop root.
    writeFile(root + "/web-bridge", "a file where a folder belongs");
    EXPECT_THROW(NativeHost(root, [](const QByteArray&) {}), FileError);
}

}  // namespace
