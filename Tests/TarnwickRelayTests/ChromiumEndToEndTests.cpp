// The whole road of a page capture with the real browser: headless Chromium
// loads the installed extension, which starts the host through the host
// manifest; a request file makes the extension capture a page served on
// 127.0.0.1, and the host stores it in web-incoming.
#include "RelayTestSupport.h"
#include "TestSupport.h"

#include "Capture/ChromeExtensionInstallation.h"
#include "Codec/JsonCodec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int startTimeoutMs = 90'000;
constexpr int captureTimeoutMs = 120'000;

QString chromiumPath() {
    for (const QString& name : {QStringLiteral("chromium"), QStringLiteral("chromium-browser")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

// Answers every request on 127.0.0.1 with one small page, on a thread of its own.
class PageServer {
public:
    PageServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~PageServer() {
        stopping_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }

    int port() const { return port_; }

private:
    void serve() {
        const QByteArray body =
            "<!doctype html><html><head><title>Vorlane page</title></head>"
            "<body style=\"margin:0;background:#1e6fd9\"><h1 style=\"color:#ffd400\">Vorlane</h1></body></html>";
        const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                    QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        while (!stopping_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 100) <= 0) {
                continue;
            }
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            // Read the request head (bounded in time), then answer and close.
            QByteArray request;
            for (int round = 0; round < 50 && !request.contains("\r\n\r\n"); ++round) {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 100) <= 0) {
                    continue;
                }
                char buffer[4096];
                const ssize_t count = ::read(client, buffer, sizeof buffer);
                if (count <= 0) {
                    break;
                }
                request.append(buffer, count);
            }
            if (::send(client, response.constData(), static_cast<size_t>(response.size()), MSG_NOSIGNAL) < 0) {
                // The browser gave up on this connection; it asks again.
            }
            ::close(client);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

// Polls until the condition holds or time runs out.
bool waitFor(const std::function<bool()>& condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (condition()) {
            return true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return condition();
}

// Chromium in its own process group, so that the browser and every process
// it started can be ended together, whatever happens to the test.
class Browser {
public:
    ~Browser() { stop(); }

    bool start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.start(program, arguments);
        if (!process_.waitForStarted(30'000)) {
            return false;
        }
        group_ = static_cast<pid_t>(process_.processId());
        return true;
    }

    QByteArray log() { return process_.readAll(); }

    // Whether the browser ended by itself within the time.
    bool ended(int milliseconds) { return process_.waitForFinished(milliseconds); }

    void stop() {
        if (group_ <= 0) {
            return;
        }
        ::kill(-group_, SIGTERM);
        if (!process_.waitForFinished(10'000)) {
            ::kill(-group_, SIGKILL);
            process_.waitForFinished(10'000);
        }
        // Children that outlived the browser go too.
        ::kill(-group_, SIGKILL);
        group_ = 0;
    }

private:
    QProcess process_;
    pid_t group_ = 0;
};

TEST(ChromiumEndToEnd, pageCaptureRequestedByFileArrivesAsPngWithItsStatusRecord) {
    const QString chromium = chromiumPath();
    if (chromium.isEmpty()) {
        GTEST_SKIP() << "Chromium is not installed (scripts/setup.sh installs Debian's chromium); "
                        "the browser end-to-end test cannot run here.";
    }
    TestHome home;
    const QString data = home.path() + "/exchange";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.configHome());
    environment.insert("XDG_DATA_HOME", home.dataHome());
    environment.insert("XDG_CACHE_HOME", home.path() + "/cache");
    environment.insert("TARNWICK_DATA_DIR", data);
    environment.insert("VORLANE_LANGUAGE", "zh-Hans");
    // The profile where Chromium keeps it by default in this home; named
    // here, since headless Chromium would otherwise use one of its own.
    const QString profile = home.configHome() + "/chromium";
    const QStringList quiet = {"--user-data-dir=" + profile, "--headless=new", "--no-sandbox", "--disable-gpu",
                               "--disable-quic", "--no-first-run", "--disable-background-networking",
                               "--disable-component-update", "--disable-sync",
                               // Beyond the flags above: no name but 127.0.0.1 resolves, and nothing reports home.
                               "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1", "--no-pings",
                               "--disable-domain-reliability", "--disable-breakpad", "--password-store=basic"};

    // The user has started the browser before: it made its profile folder.
    {
        Browser first;
        ASSERT_TRUE(first.start(chromium, quiet + QStringList{"--dump-dom", "about:blank"}, environment));
        ASSERT_TRUE(first.ended(startTimeoutMs)) << first.log().toStdString();
    }
    ASSERT_TRUE(QFileInfo(profile + "/Default").isDir()) << "Chromium made no profile";

    // The installation the application makes at start, for every browser it finds.
    const QString extension = ChromeExtensionInstallation::prepare(vorlaneDirectory(), data,
                                                                   ChromeExtensionInstallation::browserDirectories());
    ASSERT_TRUE(QFileInfo(profile + "/NativeMessagingHosts/local.dovrik.vorlane.webcapture.json").isFile());

    PageServer server;
    ASSERT_GT(server.port(), 0);
    const QString page = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    Browser browser;
    ASSERT_TRUE(browser.start(chromium,
                              quiet + QStringList{"--disable-extensions-except=" + extension,
                                                  "--load-extension=" + extension, "--window-size=800,600", page},
                              environment));

    // The extension connects at start-up; the host it starts announces itself.
    const QString connected = data + "/web-bridge/connected.json";
    QString connectionID;
    const bool hostStarted = waitFor([&] {
        connectionID = QJsonDocument::fromJson(readFile(connected)).object().value("connectionID").toString();
        return JsonCodec::isUuidText(connectionID);
    }, startTimeoutMs);
    ASSERT_TRUE(hostStarted) << "the browser never started the host; browser output:\n" << browser.log().toStdString();

    // The page must have loaded before it is captured; ask again while the
    // answer is a refusal (a tab still loading cannot be captured yet). The
    // extension answers a request once, so each attempt is a new request,
    // addressed to the host connected now.
    QJsonObject status;
    QString capture;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < captureTimeoutMs) {
        const QString id = newRequestID();
        capture = data + "/web-incoming/web-capture-" + id + ".png";
        const QString record = data + "/web-bridge/status/" + id + ".json";
        const QString current =
            QJsonDocument::fromJson(readFile(connected)).object().value("connectionID").toString();
        if (JsonCodec::isUuidText(current)) {
            connectionID = current;
        }
        writeFile(data + "/web-bridge/requests/" + id + ".json",
                  QJsonDocument(QJsonObject{{"requestID", id}, {"connectionID", connectionID}}).toJson());
        waitFor([&] { return QFile::exists(record); }, 20'000);
        status = QJsonDocument::fromJson(readFile(record)).object();
        if (status.value("ok").toBool()) {
            break;
        }
        // Not hammering a browser that is still loading the page: a second
        // before the next request.
        waitFor([] { return false; }, 1000);
    }
    browser.stop();

    ASSERT_TRUE(QFile::exists(capture)) << "last status: " << QJsonDocument(status).toJson().toStdString()
                                        << "\nbrowser output:\n" << browser.log().toStdString();
    EXPECT_EQ(status.value("ok"), QJsonValue(true));
    EXPECT_EQ(status.value("message").toString(), QStringLiteral("网页截图已接收"));
    QImageReader reader(capture);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_GT(image.width(), 100);
    EXPECT_GT(image.height(), 100);
    // The page's blue background is what was captured.
    const QColor corner = image.pixelColor(image.width() - 2, image.height() - 2);
    EXPECT_LT(corner.red(), 80);
    EXPECT_GT(corner.blue(), 180);
}

}  // namespace
