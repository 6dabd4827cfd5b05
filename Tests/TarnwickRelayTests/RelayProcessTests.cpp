// The host run as the browser runs it: a separate process fed frames on its
// standard input, answering on its standard output.
#include "RelayTestSupport.h"
#include "TestSupport.h"

#include "NativeFrame.h"
#include "RelayProgram.h"

#include "Codec/JsonCodec.h"
#include "Platform/FileError.h"
#include "Platform/PreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lengthOnly(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

class RelayProcess : public ::testing::Test {
protected:
    void SetUp() override {
        root = home.path() + "/exchange";
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CONFIG_HOME", home.configHome());
        environment.insert("XDG_DATA_HOME", home.dataHome());
        environment.insert("TARNWICK_DATA_DIR", root);
        environment.insert("VORLANE_LANGUAGE", "zh-Hans");
    }

    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    void start() {
        process.setProcessEnvironment(environment);
        process.start(vorlaneDirectory() + "/Helpers/TarnwickRelay", QStringList());
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
    }

    void write(const QByteArray& bytes) {
        qint64 written = 0;
        while (written < bytes.size()) {
            const qint64 count = process.write(bytes.mid(written, 1 << 20));
            ASSERT_GT(count, 0);
            written += count;
            while (process.bytesToWrite() > 0) {
                ASSERT_TRUE(process.waitForBytesWritten(30000));
            }
        }
    }

    void send(const QList<QJsonObject>& messages) {
        for (const auto& message : messages) {
            write(frame(message));
        }
    }

    // Closes the input, waits for the exit and returns the answers.
    QList<QJsonObject> finish(int expectedStatus = 0) {
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), expectedStatus) << process.readAllStandardError().toStdString();
        return decodeFrames(process.readAllStandardOutput());
    }

    QStringList entries(const QString& folder) const {
        return QDir(root + "/" + folder).entryList(QDir::Files | QDir::Hidden);
    }

    TestHome home;
    QString root;
    QProcessEnvironment environment;
    QProcess process;
};

TEST_F(RelayProcess, pngSentInChunksArrivesByteForByteWithOneAcceptedAnswer) {
    const QByteArray png = pngBytes(640, 480);
    ASSERT_GT(png.size(), 200'000);
    const QString id = newRequestID();
    start();
    send(transferMessages(id, png, 640, 480, 65'536));
    const auto answers = finish();
    EXPECT_EQ(answers, (QList<QJsonObject>{{{"type", "accepted"}, {"requestID", id}, {"width", 640}, {"height", 480}}}));
    EXPECT_EQ(readFile(root + "/web-incoming/web-capture-" + id + ".png"), png);
    const QJsonObject record = readStatus(root, id);
    EXPECT_EQ(record.value("ok"), QJsonValue(true));
    EXPECT_EQ(record.value("message").toString(), QStringLiteral("网页截图已接收"));
    EXPECT_TRUE(entries("web-bridge/partial").isEmpty());
    EXPECT_TRUE(entries("web-bridge/connections").isEmpty()) << "the host removes its connection file at exit";
}

struct Rejection {
    QString name;
    QList<QJsonObject> messages;
    QString text;
};

TEST_F(RelayProcess, everyRejectionAnswersWithItsTextAndRecord) {
    const QByteArray png = pngBytes(20, 10);
    QByteArray jpegLike = png;
    jpegLike[0] = '\xFF';
    std::vector<Rejection> cases;
    auto add = [&cases](const QString& name, const std::function<QList<QJsonObject>(const QString&)>& make,
                        const QString& text) {
        const QString id = newRequestID();
        cases.push_back({name, make(id), text});
    };
    const QString limits = QStringLiteral("网页截图尺寸或字节数超出限制");
    const QString chunk = QStringLiteral("网页截图分块顺序或数据无效");
    const QString size = QStringLiteral("网页截图字节数不一致");
    const QString invalid = QStringLiteral("图片无法读取，可能尚未写入完成或文件已损坏。");
    add("tooManyPixels", [](auto id) { return QList<QJsonObject>{startMessage(id, 10, 10000, 8001)}; }, limits);
    add("tooManyBytes", [](auto id) { return QList<QJsonObject>{startMessage(id, 160'000'001, 1, 1)}; }, limits);
    add("chunkOutOfOrder", [](auto id) {
        return QList<QJsonObject>{startMessage(id, 10, 1, 1), chunkMessage(id, 1, "ab")};
    }, chunk);
    add("chunkBadBase64", [](auto id) {
        auto bad = chunkMessage(id, 0, "ab");
        bad["data"] = "YW\nJj";
        return QList<QJsonObject>{startMessage(id, 10, 1, 1), bad};
    }, chunk);
    add("chunkBeyondTotal", [](auto id) {
        return QList<QJsonObject>{startMessage(id, 2, 1, 1), chunkMessage(id, 0, "abc")};
    }, chunk);
    add("endWithOtherTotal", [](auto id) {
        return QList<QJsonObject>{startMessage(id, 2, 1, 1), chunkMessage(id, 0, "ab"), endMessage(id, 3, 1, 1)};
    }, size);
    add("notPng", [&jpegLike](auto id) { return transferMessages(id, jpegLike, 20, 10, 100); }, invalid);
    add("wrongSize", [&png](auto id) { return transferMessages(id, png, 10, 20, 100); }, invalid);
    add("extensionError", [](auto id) {
        return QList<QJsonObject>{{{"type", "captureError"}, {"requestID", id}, {"error", "tab closed"}}};
    }, "tab closed");
    add("extensionErrorWithoutText", [](auto id) {
        return QList<QJsonObject>{{{"type", "captureError"}, {"requestID", id}}};
    }, QStringLiteral("网页截图失败"));

    start();
    for (const auto& c : cases) {
        send(c.messages);
    }
    const auto answers = finish();
    ASSERT_EQ(answers.size(), static_cast<qsizetype>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString id = cases[i].messages.first().value("requestID").toString();
        EXPECT_EQ(answers[i], (QJsonObject{{"type", "rejected"}, {"requestID", id}, {"error", cases[i].text}}))
            << cases[i].name.toStdString();
        const QJsonObject record = readStatus(root, id);
        EXPECT_EQ(record.value("ok"), QJsonValue(false)) << cases[i].name.toStdString();
        EXPECT_EQ(record.value("message").toString(), cases[i].text) << cases[i].name.toStdString();
    }
    EXPECT_TRUE(entries("web-bridge/partial").isEmpty());
    EXPECT_TRUE(entries("web-incoming").isEmpty());
}

TEST_F(RelayProcess, framesThatDoNotDecodeAreAnsweredWhenTheyNameTheirRequestAndServingGoesOn) {
    const QString limits = QStringLiteral("网页截图尺寸或字节数超出限制");
    struct Frame {
        QByteArray json;  // "@ID@" stands for a request of its own
        std::optional<QString> answer;
    };
    const Frame frames[] = {
        {"not json", std::nullopt},
        {R"({"type":"captureError","requestID":"abc","width":1.5})", std::nullopt},
        {R"({"type":"captureChunk","requestID":"@ID@","index":"0","data":"YQ=="})",
         QStringLiteral("网页截图分块顺序或数据无效")},
        {R"({"type":"captureStart","requestID":"@ID@","totalBytes":10,"width":1.5,"height":1})", limits},
        {R"({"type":"captureStart","requestID":"@ID@","totalBytes":-1,"width":1,"height":1})", limits},
        {R"({"type":"captureStart","requestID":"@ID@","totalBytes":9223372036854775808,"width":1,"height":1})", limits},
        {"{\"type\":\"captureError\",\"requestID\":\"@ID@\",\"error\":\"\xff\xfe\"}", QStringLiteral("网页截图失败")},
        // What the parser refuses as a whole although the request is named.
        {R"({"type":"captureStart","requestID":"@ID@","totalBytes":1e999,"width":1,"height":1})", limits},
        {R"({"type":"captureChunk","requestID":"@ID@","index":0,"data":"YQ==","tab":)" + QByteArray(2000, '[') +
             QByteArray(2000, ']') + "}",
         QStringLiteral("网页截图分块顺序或数据无效")},
        {R"({"type":"captureError","requestID":"@ID@","error":"\ud800"})", QStringLiteral("\uFFFD")},
        {R"({"type":"captureError","requestID":"@ID@","error":"after"})", QStringLiteral("after")},
    };
    start();
    QList<QJsonObject> expected;
    for (const Frame& f : frames) {
        const QString id = newRequestID();
        write(NativeFrame::encode(QByteArray(f.json).replace("@ID@", id.toUtf8())));
        if (f.answer) {
            expected.append(QJsonObject{{"type", "rejected"}, {"requestID", id}, {"error", *f.answer}});
        }
    }
    EXPECT_EQ(finish(), expected);
}

TEST_F(RelayProcess, frameOfTheLongestLengthIsServed) {
    const QString id = newRequestID();
    QByteArray json = R"({"type":"captureError","requestID":")" + id.toUtf8() + R"(","error":"long","pad":")";
    json += QByteArray(1'000'000 - json.size() - 2, 'p') + "\"}";
    ASSERT_EQ(json.size(), 1'000'000);
    start();
    write(NativeFrame::encode(json));
    const auto answers = finish();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value("error").toString(), "long");
}

// The browser takes no message over 1 MB from a host and ends the connection
// with it; an echoed text that escaping would carry past that is cut.
TEST_F(RelayProcess, echoedErrorTextIsCutSoThatEveryAnswerFitsInOneMegabyte) {
    constexpr qsizetype limit = 1'000'000;
    const QByteArray emoji = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        QByteArray text;  // raw UTF-8 inside the request's JSON string
    };
    const Case cases[] = {
        {"controlBytes", QByteArray(999'000, '\x01')},
        {"tabsAndLineBreaks", QByteArray("\t\n").repeated(499'000)},
        {"controlBytesBetweenPairs", (QByteArray("\x01") + emoji).repeated(199'000)},
        {"pairsAfterOneControlByte", "\x01" + (emoji + "\x02\x03").repeated(160'000)},
        {"shortText", "tab closed"},
    };
    start();
    std::vector<QString> ids;
    for (const Case& c : cases) {
        ids.push_back(newRequestID());
        write(NativeFrame::encode(R"({"type":"captureError","requestID":")" + ids.back().toUtf8() + R"(","error":")" +
                                  c.text + R"("})"));
    }
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray stream = process.readAllStandardOutput();
    qsizetype offset = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        quint32 length = 0;
        ASSERT_LE(offset + 4, stream.size());
        std::memcpy(&length, stream.constData() + offset, 4);
        const qsizetype frameSize = 4 + static_cast<qsizetype>(length);
        ASSERT_LE(offset + frameSize, stream.size());
        EXPECT_LE(frameSize, limit);
        const QJsonObject answer = QJsonDocument::fromJson(stream.mid(offset + 4, length)).object();
        offset += frameSize;
        const QString sent = QString::fromUtf8(cases[i].text);
        const QString error = answer.value("error").toString();
        EXPECT_EQ(answer.value("requestID").toString(), ids[i]);
        EXPECT_TRUE(sent.startsWith(error)) << "the answer holds the start of the text";
        EXPECT_FALSE(!error.isEmpty() && error.back().isHighSurrogate()) << "cut inside a character";
        if (sent.size() < 100) {
            EXPECT_EQ(error, sent);
        } else {
            // The longest start that fits: one more character, escaped in
            // at most six bytes, would not.
            EXPECT_GT(frameSize, limit - 6) << error.size() << " of " << sent.size();
        }
        EXPECT_EQ(readStatus(root, ids[i]).value("message").toString(), error);
    }
    EXPECT_EQ(offset, stream.size());
}

struct RefusedLength {
    const char* name;
    quint32 length;
    friend void PrintTo(const RefusedLength& c, std::ostream* os) { *os << c.name; }
};

class RelayRefusedFrame : public RelayProcess, public ::testing::WithParamInterface<RefusedLength> {};

TEST_P(RelayRefusedFrame, endsServingAndDropsOpenTransfersSilently) {
    const QString id = newRequestID();
    start();
    send({startMessage(id, 10, 1, 1), chunkMessage(id, 0, "abc")});
    write(lengthOnly(GetParam().length));
    // Nothing after the refused length is read, so this error never gets its answer.
    send({{{"type", "captureError"}, {"requestID", newRequestID()}}});
    EXPECT_TRUE(process.waitForFinished(30000)) << "the host must exit without waiting for the input to close";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(decodeFrames(process.readAllStandardOutput()).isEmpty());
    EXPECT_TRUE(entries("web-bridge/partial").isEmpty());
    EXPECT_TRUE(entries("web-bridge/status").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, RelayRefusedFrame,
                         ::testing::Values(RefusedLength{"zero", 0}, RefusedLength{"aboveLimit", 1'000'001},
                                           RefusedLength{"largest", 0xFFFFFFFFu}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RelayProcess, endOfInputInsideAFrameDropsTheTransfer) {
    const QString id = newRequestID();
    start();
    send({startMessage(id, 10, 1, 1), chunkMessage(id, 0, "abc")});
    write(lengthOnly(100) + "{\"type\":");
    EXPECT_TRUE(finish().isEmpty());
    EXPECT_TRUE(entries("web-bridge/partial").isEmpty());
    EXPECT_TRUE(entries("web-bridge/status").isEmpty());
}

TEST_F(RelayProcess, exitsWithOneAndWritesNothingWhenTheFoldersCannotBeMade) {
    writeFile(root, "a file where the data folder belongs");
    start();
    EXPECT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(process.readAllStandardError().isEmpty());
}

TEST_F(RelayProcess, exitsWhenTheInputEndsWhileAFifoSitsAmongTheRequests) {
    const QString fifo = root + "/web-bridge/requests/x.json";
    QDir().mkpath(QFileInfo(fifo).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    start();
    // Each pass of the pump first writes a new connection time: once a second
    // time is there, a whole pass has looked at the folder.
    const QString connected = root + "/web-bridge/connected.json";
    const auto connectedAt = [&] { return QJsonDocument::fromJson(readFile(connected)).object().value("connectedAt"); };
    QJsonValue first;
    ASSERT_TRUE(waitUntil(
        [&] {
            first = connectedAt();
            return first.isDouble();
        },
        30000));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QJsonValue later = connectedAt();
            return later.isDouble() && later != first;
        },
        30000))
        << "the pump did not come back from the folder";
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(15000)) << "the host must not hang on a FIFO";
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QFileInfo(fifo).exists());
}

// The most memory the process has held so far, as the kernel counts it.
qint64 peakResidentBytes(qint64 pid) {
    for (const QByteArray& line : readFile("/proc/" + QString::number(pid) + "/status").split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    ADD_FAILURE() << "no VmHWM for process " << pid;
    return 0;
}

struct MemoryCase {
    const char* name;
    int colourType;
    int bitDepth;
    bool accepted;
    friend void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }
};

class RelayCaptureMemory : public RelayProcess, public ::testing::WithParamInterface<MemoryCase> {};

// A capture of the largest area is checked without ever holding more than
// one 8-bit copy of its pixels, whatever its samples' depth.
TEST_P(RelayCaptureMemory, checksTheLargestCaptureWithinOneEightBitCopy) {
    const int width = 10000;
    const int height = 8000;
    const QByteArray png = blankPng(width, height, GetParam().colourType, GetParam().bitDepth);
    const QString id = newRequestID();
    start();
    send(transferMessages(id, png, width, height, 700'000));
    // The answer comes once the check is over; the process is measured before it ends.
    quint32 length = 0;
    while ((process.bytesAvailable() < 4 || process.bytesAvailable() < 4 + qint64(length)) &&
           process.waitForReadyRead(60000)) {
        const QByteArray prefix = process.peek(4);
        if (prefix.size() == 4) {
            std::memcpy(&length, prefix.constData(), 4);
        }
    }
    const qint64 peak = peakResidentBytes(process.processId());
    const auto answers = finish();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value("type").toString(), GetParam().accepted ? "accepted" : "rejected");
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, qint64(width) * height * 4) << "peak " << peak / 1'000'000 << " MB";
    EXPECT_EQ(QFile::exists(root + "/web-incoming/web-capture-" + id + ".png"), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RelayCaptureMemory,
                         ::testing::Values(MemoryCase{"rgba8", 6, 8, true}, MemoryCase{"rgba16", 6, 16, false},
                                           MemoryCase{"rgb16", 2, 16, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RelayProgram, anyStartFailureEndsWithOneAndWritesNothing) {
    TestHome home;
    home.setEnvironment("VORLANE_LANGUAGE", QStringLiteral("zh-Hans"));
    const std::vector<std::function<void()>> failures{
        [] { throw FileError::writing(EACCES, "/nowhere"); },
        [] { throw std::system_error(EAGAIN, std::generic_category(), "no thread for the pump"); },
        [] { throw std::bad_alloc(); },
    };
    for (size_t i = 0; i < failures.size(); ++i) {
        int input[2];
        int output[2];
        ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(output, O_CLOEXEC | O_NONBLOCK), 0);
        ::close(input[1]);
        const int status = runRelay(input[0], output[1], [&](NativeHost::Output) -> std::unique_ptr<NativeHost> {
            failures[i]();
            return nullptr;
        });
        EXPECT_EQ(status, 1) << i;
        char byte = 0;
        EXPECT_LT(::read(output[0], &byte, 1), 1) << i;
        for (const int descriptor : {input[0], output[0], output[1]}) {
            ::close(descriptor);
        }
    }
}

TEST_F(RelayProcess, answersARequestFileThroughItsPump) {
    start();
    const QString connections = root + "/web-bridge/connections";
    QString connectionID;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList files = QDir(connections).entryList({"*.json"}, QDir::Files);
            connectionID = files.isEmpty() ? QString() : files.first().chopped(5);
            return !connectionID.isEmpty();
        },
        30000));
    ASSERT_TRUE(JsonCodec::isUuidText(connectionID));
    EXPECT_EQ(QJsonDocument::fromJson(readFile(root + "/web-bridge/connected.json")).object().value("connectionID").toString(),
              connectionID);
    const QString id = newRequestID();
    writeFile(root + "/web-bridge/requests/ask.json",
              QJsonDocument(QJsonObject{{"requestID", id}, {"connectionID", connectionID}}).toJson());
    ASSERT_TRUE(process.waitForReadyRead(10000));
    while (process.bytesAvailable() < 4 + 60 && process.waitForReadyRead(5000)) {
    }
    const auto answers = finish();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0], (QJsonObject{{"type", "captureRequest"}, {"requestID", id}}));
    EXPECT_TRUE(entries("web-bridge/requests").isEmpty());
    EXPECT_FALSE(QFile::exists(root + "/web-bridge/connected.json"));
}

struct LanguageCase {
    const char* name;
    std::optional<QString> variable;
    QString expected;
    friend void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }
};

class RelayLanguage : public RelayProcess, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(RelayLanguage, textsFollowTheApplicationsChoiceUnlessTheVariableIsSet) {
    ASSERT_TRUE(PreferenceStore::standardDefaults().setValue("VorlaneLanguage", "en"));
    environment.remove("VORLANE_LANGUAGE");
    if (GetParam().variable) {
        environment.insert("VORLANE_LANGUAGE", *GetParam().variable);
    }
    // The system's languages, for a variable that names none of the five.
    environment.remove("LANGUAGE");
    environment.remove("LC_ALL");
    environment.remove("LC_MESSAGES");
    environment.insert("LANG", "ja_JP.UTF-8");
    start();
    send({{{"type", "captureError"}, {"requestID", newRequestID()}}});
    const auto answers = finish();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].value("error").toString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RelayLanguage,
    ::testing::Values(LanguageCase{"storedChoice", std::nullopt, "The web capture failed"},
                      LanguageCase{"variableWins", QStringLiteral("ko"), QStringLiteral("웹 캡처에 실패했습니다")},
                      LanguageCase{"emptyVariableIsLeftAlone", QString(""), QStringLiteral("Web キャプチャに失敗しました")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
