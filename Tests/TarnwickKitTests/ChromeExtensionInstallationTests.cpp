/*
 * Checks the installation of the browser extension: its files are copied from the application
 * folder to the data folder, and a host manifest is written for the browsers in use. Installation
 * builds a small application folder in a temporary home; a test changes or damages it, calls
 * prepare() or prepareAll(), and compares the files on disk or the exception with what it expects.
 * Inodes show which files were left alone. The last two tests use the extension in the source tree
 * instead of the made-up one.
 */
#include "Capture/ChromeExtensionInstallation.h"

#include "Codec/JsonDecodingError.h"
#include "Platform/FileError.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

namespace {

// The manifest must stay first: Installation writes it as JSON and fills the files after it, from
// mid(1) on, with plain text. The made-up manifest names just popup.html and service-worker.js, so
// the others are expected without being named there.
const QStringList standardFiles = {
    "manifest.json",   "popup.html",       "service-worker.js", "popup.js",         "popup.css",
    "icons/icon16.png", "icons/icon32.png", "icons/icon64.png",  "icons/icon128.png",
};

// Text that does not parse gives an empty object, so a missing or broken file shows up as missing
// values in the comparison and not as an exception.
QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Every file under the folders, with its inode, so a test can tell a file
// left alone from one rewritten with the same bytes.
std::map<QString, ino_t> inodes(const QStringList& folders)
{
    std::map<QString, ino_t> result;
    for (const QString& folder : folders) {
        // Hidden files are included, so a temporary file left behind by a write would also change
        // the result. A folder that does not exist adds nothing.
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat status {};
            ::stat(QFile::encodeName(path).constData(), &status);
            result[path] = status.st_ino;
        }
    }
    return result;
}

// A small application folder with an extension, a template and a host program.
class Installation {
public:
    // Leaves everything in the state in which prepare() succeeds, so that a test has to spoil only
    // the one thing it is about. Nothing is created in the data folder or in the host folder,
    // since several tests check that these appear or stay absent.
    Installation()
    {
        writeFile(source() + "/manifest.json", R"({
            "manifest_version": 3, "name": "Test",
            "action": {"default_popup": "popup.html"},
            "background": {"service_worker": "service-worker.js"}
        })");
        // Each text contains the name of its file, so a copy that lands under the wrong name does
        // not compare equal.
        for (const QString& name : standardFiles.mid(1)) {
            writeFile(source() + "/" + name, "contents of " + name.toUtf8());
        }
        // There is no path key here: prepare() adds it, naming the host program of this
        // installation.
        writeFile(source() + "/NativeMessagingHost.json", R"({
            "name": "local.dovrik.vorlane.webcapture",
            "description": "host",
            "type": "stdio",
            "allowed_origins": ["chrome-extension://abcdefghijklmnopabcdefghijklmnop/"]
        })");
        writeFile(hostProgram(), "#!/bin/sh\n");
        // The execute bit matters: prepare() refuses a host program that cannot be run, as one of
        // the refusal cases checks.
        QFile::setPermissions(hostProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The browser has been started: its folder holds its state.
        writeFile(browser() + "/Local State", "{}");
    }

    QString bundle() const { return home_.path() + "/Vorlane"; }
    QString source() const { return bundle() + "/Resources/ChromeExtension"; }
    QString hostProgram() const { return bundle() + "/Helpers/TarnwickRelay"; }
    QString data() const { return home_.path() + "/data/Tarnwick"; }
    QString copy() const { return data() + "/ChromeExtension"; }
    QString configHome() const { return home_.configHome(); }
    QString browser() const { return configHome() + "/google-chrome"; }
    QString hostFolder() const { return browser() + "/NativeMessagingHosts"; }
    QString hostManifest() const { return hostFolder() + "/local.dovrik.vorlane.webcapture.json"; }

    // Passes one browser folder outright, so tests of the copying do not depend on which browsers
    // are looked for. prepareAll() takes the real list, which follows the XDG_CONFIG_HOME that
    // TestHome has set.
    QString prepare() const { return ChromeExtensionInstallation::prepare(bundle(), data(), {browser()}); }
    QString prepareAll() const
    {
        return ChromeExtensionInstallation::prepare(bundle(), data(), ChromeExtensionInstallation::browserDirectories());
    }

    std::map<QString, ino_t> installed() const { return inodes({copy(), hostFolder()}); }

private:
    TestHome home_;
};

}  // namespace

TEST(ChromeExtensionInstallation, copiesTheNineFilesAndWritesTheHostManifest)
{
    Installation installation;
    // Makes sure that the folder found later was created by prepare() and not by the setup.
    ASSERT_FALSE(QFileInfo::exists(installation.hostFolder()));

    EXPECT_EQ(installation.prepare(), installation.copy());

    for (const QString& name : standardFiles) {
        EXPECT_EQ(readFile(installation.copy() + "/" + name), readFile(installation.source() + "/" + name))
            << name.toStdString();
    }
    // The template stays in the application folder; only the nine files are copied.
    EXPECT_FALSE(QFileInfo::exists(installation.copy() + "/NativeMessagingHost.json"));

    const QByteArray text = readFile(installation.hostManifest());
    const QJsonObject host = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(host.value("name").toString(), "local.dovrik.vorlane.webcapture");
    EXPECT_EQ(host.value("path").toString(), installation.hostProgram());
    EXPECT_EQ(host.value("type").toString(), "stdio");
    EXPECT_EQ(host.value("description").toString(), "host");
    EXPECT_EQ(host.value("allowed_origins").toArray(),
              QJsonArray{"chrome-extension://abcdefghijklmnopabcdefghijklmnop/"});
    // Pretty-printed, keys sorted, slashes escaped.
    EXPECT_TRUE(text.contains("\n"));
    // With escaped slashes a backslash stands before each one, so the plain sequence cannot occur
    // in the text.
    EXPECT_FALSE(text.contains("://"));
    EXPECT_TRUE(text.contains(R"(chrome-extension:\/\/abcdefghijklmnopabcdefghijklmnop\/)"));
    EXPECT_LT(text.indexOf("\"allowed_origins\""), text.indexOf("\"description\""));
    EXPECT_LT(text.indexOf("\"name\""), text.indexOf("\"path\""));
    EXPECT_LT(text.indexOf("\"path\""), text.indexOf("\"type\""));
}

TEST(ChromeExtensionInstallation, rewritesOnlyWhatChanged)
{
    Installation installation;
    installation.prepare();
    const auto first = installation.installed();
    // Nine extension files and one host manifest; a leftover temporary file in either folder would
    // make it more.
    ASSERT_EQ(first.size(), 10u);

    // The maps hold paths and inodes, so equality means that nothing was added, removed or
    // replaced by the second run.
    installation.prepare();
    EXPECT_EQ(installation.installed(), first);

    writeFile(installation.source() + "/icons/icon32.png", "a new icon");
    installation.prepare();
    const auto third = installation.installed();
    for (const auto& [path, inode] : first) {
        if (path.endsWith("/icons/icon32.png")) {
            // The changed icon has to be a new file put in place of the old one, since writing
            // into the existing file would keep its inode.
            EXPECT_NE(third.at(path), inode);
            EXPECT_EQ(readFile(path), "a new icon");
        } else {
            EXPECT_EQ(third.at(path), inode) << path.toStdString();
        }
    }
}

TEST(ChromeExtensionInstallation, repairsDamagedCopiesAndLeavesExtraFiles)
{
    Installation installation;
    installation.prepare();
    // Three differences at once: a copied file that was edited, a file the installation does not
    // know, and a missing host manifest. The first and last are put right from the source, and the
    // unknown file is left as it is.
    writeFile(installation.copy() + "/popup.js", "edited by hand");
    writeFile(installation.copy() + "/notes.txt", "mine");
    QFile::remove(installation.hostManifest());

    installation.prepare();
    EXPECT_EQ(readFile(installation.copy() + "/popup.js"), "contents of popup.js");
    EXPECT_EQ(readFile(installation.copy() + "/notes.txt"), "mine");
    EXPECT_TRUE(QFileInfo::exists(installation.hostManifest()));
}

TEST(ChromeExtensionInstallation, followsTheManifestIntoSubfolders)
{
    Installation installation;
    // The popup.html and service-worker.js written by Installation still lie in the source folder,
    // but this manifest no longer names them. The popup's absence from the copy below shows that
    // the manifest decides, not what happens to be in the folder.
    writeFile(installation.source() + "/manifest.json", R"({
        "action": {"default_popup": "ui/panel/popup.html"},
        "background": {"service_worker": "worker/main.js"}
    })");
    writeFile(installation.source() + "/ui/panel/popup.html", "panel");
    writeFile(installation.source() + "/worker/main.js", "worker");

    installation.prepare();
    EXPECT_EQ(readFile(installation.copy() + "/ui/panel/popup.html"), "panel");
    EXPECT_EQ(readFile(installation.copy() + "/worker/main.js"), "worker");
    EXPECT_FALSE(QFileInfo::exists(installation.copy() + "/popup.html"));
}

TEST(ChromeExtensionInstallation, setsThePathWhateverTheTemplateHad)
{
    // The null pointer stands for a template without a path; the other has one that must be
    // replaced.
    for (const char* path : std::initializer_list<const char*>{nullptr, "/somewhere/else/relay"}) {
        SCOPED_TRACE(path ? path : "no path");
        Installation installation;
        QJsonObject object{{"name", "local.dovrik.vorlane.webcapture"}, {"extra", QJsonObject{{"kept", true}}}};
        if (path) {
            object.insert("path", path);
        }
        writeFile(installation.source() + "/NativeMessagingHost.json", QJsonDocument(object).toJson());

        installation.prepare();
        const QJsonObject host = readObject(installation.hostManifest());
        EXPECT_EQ(host.value("path").toString(), installation.hostProgram());
        EXPECT_EQ(host.value("extra").toObject(), (QJsonObject{{"kept", true}}));
        // These are name, extra and path. Keys the installer does not know are carried over, and
        // in both rounds path is there once with nothing else added.
        EXPECT_EQ(host.size(), 3);
    }
}

TEST(ChromeExtensionInstallation, refusesBadInputBeforeWritingAnything)
{
    // Each case starts from a sound installation, damages one thing and names the error it
    // expects: corrupt and missing are codes of FileError, while malformed is a JsonDecodingError,
    // for text that does not parse as JSON at all.
    struct Case {
        const char* name;
        std::function<void(const Installation&)> damage;
        enum Kind { corrupt, missing, malformed } kind;
    };
    // The returned function keeps only the pointer to the text, so pass string literals, which
    // outlive the call; a temporary string would be gone by the time the damage is done.
    auto manifest = [](const char* text) {
        return [text](const Installation& i) { writeFile(i.source() + "/manifest.json", text); };
    };
    auto hostTemplate = [](const char* text) {
        return [text](const Installation& i) { writeFile(i.source() + "/NativeMessagingHost.json", text); };
    };
    // Several manifests name s.js, which does not exist in the source folder. That they are
    // corrupt and not missing shows that the manifest is judged before its files are looked for.
    // In a/../../b.js the first step up only leaves a, and the second leaves the extension folder,
    // so the path has to be followed to its end and not judged by its beginning.
    const Case cases[] = {
        {"template with another name", hostTemplate(R"({"name": "other.host"})"), Case::corrupt},
        {"template without a name", hostTemplate(R"({"type": "stdio"})"), Case::corrupt},
        {"template that is an array", hostTemplate(R"(["local.dovrik.vorlane.webcapture"])"), Case::corrupt},
        {"template that is not JSON", hostTemplate("{name:"), Case::malformed},
        {"template missing", [](const Installation& i) { QFile::remove(i.source() + "/NativeMessagingHost.json"); },
         Case::missing},
        {"manifest without action",
         manifest(R"({"background": {"service_worker": "service-worker.js"}})"), Case::corrupt},
        {"manifest popup not a string",
         manifest(R"({"action": {"default_popup": 3}, "background": {"service_worker": "s.js"}})"), Case::corrupt},
        {"manifest background not an object",
         manifest(R"({"action": {"default_popup": "popup.html"}, "background": "s.js"})"), Case::corrupt},
        {"manifest that is an array", manifest("[]"), Case::corrupt},
        {"absolute popup path",
         manifest(R"({"action": {"default_popup": "/etc/passwd"}, "background": {"service_worker": "s.js"}})"), Case::corrupt},
        {"popup climbing out",
         manifest(R"({"action": {"default_popup": "../../escape.html"}, "background": {"service_worker": "s.js"}})"),
         Case::corrupt},
        {"service worker climbing out",
         manifest(R"({"action": {"default_popup": "popup.html"}, "background": {"service_worker": "a/../../b.js"}})"),
         Case::corrupt},
        {"empty service worker",
         manifest(R"({"action": {"default_popup": "popup.html"}, "background": {"service_worker": ""}})"), Case::corrupt},
        {"manifest that is not JSON", manifest("{\"action\": "), Case::malformed},
        {"manifest missing", [](const Installation& i) { QFile::remove(i.source() + "/manifest.json"); }, Case::missing},
        {"one listed file missing", [](const Installation& i) { QFile::remove(i.source() + "/icons/icon128.png"); },
         Case::missing},
        {"host program missing", [](const Installation& i) { QFile::remove(i.hostProgram()); }, Case::corrupt},
        {"host program not executable",
         [](const Installation& i) { QFile::setPermissions(i.hostProgram(), QFile::ReadOwner | QFile::WriteOwner); },
         Case::corrupt},
        {"host program is a folder",
         [](const Installation& i) {
             // The file has to go first, because a folder cannot be made where it stands. A folder
             // usually has its execute bits set, so testing these alone would accept it as a
             // program.
             QFile::remove(i.hostProgram());
             QDir().mkpath(i.hostProgram());
         },
         Case::corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation installation;
        c.damage(installation);
        try {
            installation.prepare();
            ADD_FAILURE() << "expected an error";
        } catch (const FileError& error) {
            // A FileError rules out malformed, and its code then tells the two remaining kinds
            // apart.
            EXPECT_NE(c.kind, Case::malformed);
            EXPECT_EQ(error.code(), c.kind == Case::corrupt ? FileError::Code::fileReadCorruptFile
                                                           : FileError::Code::fileNoSuchFile);
        } catch (const JsonDecodingError&) {
            EXPECT_EQ(c.kind, Case::malformed);
        }
        // Neither target folder may exist, so every check has to come before the first write,
        // including the checks of the host program, which is needed only for the host manifest.
        EXPECT_FALSE(QFileInfo::exists(installation.data()));
        EXPECT_FALSE(QFileInfo::exists(installation.hostFolder()));
        EXPECT_FALSE(QFileInfo::exists(installation.bundle() + "/escape.html"));
    }
}

TEST(ChromeExtensionInstallation, aFailedWriteKeepsWhatWasWritten)
{
    Installation installation;
    // A file where the browser folder should be: the host manifest cannot be written.
    writeFile(installation.hostFolder(), "in the way");
    // The failure is reported, yet the extension copy is complete: it is written before the host
    // manifest and is not taken back.
    EXPECT_THROW(installation.prepare(), FileError);
    EXPECT_EQ(readFile(installation.copy() + "/manifest.json"), readFile(installation.source() + "/manifest.json"));

    // Once the obstacle is gone, the same call finishes the work over the partial result, with no
    // cleaning up in between.
    QFile::remove(installation.hostFolder());
    installation.prepare();
    EXPECT_TRUE(QFileInfo::exists(installation.hostManifest()));
}

TEST(ChromeExtensionInstallation, browserFoldersFollowConfigHome)
{
    TestHome home;
    const QString config = home.configHome();
    // List equality goes by position, so the order of the browsers is checked along with their
    // folders.
    EXPECT_EQ(ChromeExtensionInstallation::browserDirectories(),
              (QStringList{config + "/chromium", config + "/google-chrome", config + "/BraveSoftware/Brave-Browser",
                           config + "/microsoft-edge", config + "/vivaldi"}));
}

// Each browser the user has started gets the host; the manifests an earlier
// version left where no browser is go, and nothing of another program does.
TEST(ChromeExtensionInstallation, reachesEveryBrowserThatWasStartedAndRemovesOnlyItsOwnLeftovers)
{
    Installation installation;
    const QString config = installation.configHome();
    const QString name = "/NativeMessagingHosts/local.dovrik.vorlane.webcapture.json";
    auto manifestNaming = [](const QString& program) {
        return QJsonDocument(QJsonObject{{"name", "local.dovrik.vorlane.webcapture"}, {"path", program}}).toJson();
    };
    // Installation marks Google Chrome as started. Without this file its folder shows no sign of
    // use, and the manifest written below becomes a mere leftover.
    QFile::remove(installation.browser() + "/Local State");
    // Chromium and Vivaldi have profiles.
    writeFile(config + "/chromium/Default/Preferences", "{}");
    // Either sign is enough for a started browser: a profile's Preferences, as for Chromium above,
    // or Local State, as here.
    writeFile(config + "/vivaldi/Local State", "{}");
    // Google Chrome: only what the earlier version wrote, whether or not Chrome was there.
    writeFile(config + "/google-chrome" + name, manifestNaming(installation.hostProgram()));
    // Brave: the earlier manifest beside another program's host.
    writeFile(config + "/BraveSoftware/Brave-Browser" + name, manifestNaming(installation.bundle() + "/Helpers/../Helpers/TarnwickRelay"));
    writeFile(config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/org.other.host.json", "{}");
    // Edge: a manifest under this host's name that another program installed.
    const QByteArray foreign = manifestNaming("/opt/other/TarnwickRelay");
    // Edge has no Local State and no profile here, so nothing is to be installed for it, and the
    // question is only whether the manifest found there may be removed.
    writeFile(config + "/microsoft-edge" + name, foreign);

    installation.prepareAll();
    for (const char* browser : {"/chromium", "/vivaldi"}) {
        SCOPED_TRACE(browser);
        EXPECT_EQ(readObject(config + browser + name).value("path").toString(), installation.hostProgram());
    }
    EXPECT_FALSE(QFileInfo::exists(config + "/google-chrome")) << "the folders the earlier version made go with it";
    // The path in this manifest was spelled with Helpers/../Helpers, so it has to be recognised as
    // this host although the text differs from hostProgram(). The folder itself stays, as another
    // program's file is in it.
    EXPECT_FALSE(QFileInfo::exists(config + "/BraveSoftware/Brave-Browser" + name));
    EXPECT_EQ(readFile(config + "/BraveSoftware/Brave-Browser/NativeMessagingHosts/org.other.host.json"), "{}");
    // Neither the manifest's name nor the program's file name is enough to claim it: both match,
    // but the program lies under /opt/other, so the bytes stay as they were.
    EXPECT_EQ(readFile(config + "/microsoft-edge" + name), foreign);

    // Kept in step on every start: a manifest naming an old place is rewritten,
    // and a browser started since is reached.
    writeFile(config + "/chromium" + name, manifestNaming("/old/place/TarnwickRelay"));
    writeFile(config + "/google-chrome/Local State", "{}");
    // Chromium's manifest also names a program elsewhere, but unlike Edge it has been started, so
    // its manifest is overwritten and not left alone. Chrome, cleared out by the first run, now
    // gets its folder and manifest back.
    installation.prepareAll();
    for (const char* browser : {"/chromium", "/google-chrome"}) {
        SCOPED_TRACE(browser);
        EXPECT_EQ(readObject(config + browser + name).value("path").toString(), installation.hostProgram());
    }
}

TEST(ChromeExtensionInstallation, aBrowserThatCannotBeWrittenKeepsTheHostFromNoOther)
{
    Installation installation;
    const QString config = installation.configHome();
    // Chromium stands first in the browser list and Vivaldi last, with Chrome, which Installation
    // marks as started, between them. Taken in that order, the failure comes while two browsers
    // are still waiting, and both must get their manifest although the call ends with an
    // exception.
    writeFile(config + "/chromium/Local State", "{}");
    writeFile(config + "/chromium/NativeMessagingHosts", "in the way");
    writeFile(config + "/vivaldi/Local State", "{}");
    EXPECT_THROW(installation.prepareAll(), FileError);
    EXPECT_TRUE(QFileInfo::exists(installation.hostManifest()));
    EXPECT_TRUE(QFileInfo::exists(config + "/vivaldi/NativeMessagingHosts/local.dovrik.vorlane.webcapture.json"));
}

// The extension the application ships: its manifest names the nine files,
// its key yields the id the host manifest allows, and its chunks fit the host.
TEST(ChromeExtensionInstallation, bundledExtensionIsCompleteAndAllowedByTheHost)
{
    const QString source = sourceDirectory() + "/Resources/ChromeExtension";
    const QJsonObject manifest = readObject(source + "/manifest.json");
    EXPECT_EQ(manifest.value("manifest_version").toInt(), 3);
    EXPECT_EQ(manifest.value("action").toObject().value("default_popup").toString(), "popup.html");
    EXPECT_EQ(manifest.value("background").toObject().value("service_worker").toString(), "service-worker.js");
    for (const QString& name : standardFiles) {
        EXPECT_TRUE(QFileInfo(source + "/" + name).isFile()) << name.toStdString();
    }

    // Chrome's id: the first 128 bits of SHA-256 of the public key, hex digits as a-p.
    const QByteArray key = QByteArray::fromBase64(manifest.value("key").toString().toLatin1());
    // A missing key decodes to an empty array, which would still hash to a well-formed id. The
    // size check stops the test here with a clearer failure than a wrong origin later.
    ASSERT_GT(key.size(), 200);
    QString id;
    // The hash has 64 hex digits, and the first 32 of them are the 128 bits. Each digit's value is
    // added to the letter a: 0 becomes a, 9 becomes j and f becomes p.
    for (const char digit : QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)) {
        id += QChar('a' + QByteArray(1, digit).toInt(nullptr, 16));
    }
    const QJsonObject host = readObject(source + "/NativeMessagingHost.json");
    EXPECT_EQ(host.value("name").toString(), "local.dovrik.vorlane.webcapture");
    EXPECT_EQ(host.value("allowed_origins").toArray(), QJsonArray{"chrome-extension://" + id + "/"});

    const QString worker = QString::fromUtf8(readFile(source + "/service-worker.js"));
    EXPECT_TRUE(worker.contains("'local.dovrik.vorlane.webcapture'"));
    // The size is read from the text of the script, so the constant must keep this spelling there:
    // plain digits without separators, directly followed by a semicolon.
    const QRegularExpressionMatch chunk = QRegularExpression("CHUNK_CHARACTERS = (\\d+);").match(worker);
    ASSERT_TRUE(chunk.hasMatch());
    const long long characters = chunk.captured(1).toLongLong();
    // Base64 writes 3 bytes as 4 characters, so a chunk of whole groups can be decoded by itself;
    // 400 characters carry 300 bytes. Of the bounds below the second is the tighter: it allows at
    // most 999,796 characters, a multiple of 4 that decodes to 749,847 bytes.
    EXPECT_EQ(characters % 4, 0);
    EXPECT_LT(characters / 4 * 3, 750'000);
    EXPECT_LT(characters + 200, 1'000'000);  // room for the message's other keys in one frame

    for (const QString& file : {QString("service-worker.js"), QString("popup.js")}) {
        const QString text = QString::fromUtf8(readFile(source + "/" + file));
        // The search is for the exact text of a table entry, such as 'ja': { with single quotes
        // and one space, so both scripts have to keep that layout for their languages to be found.
        for (const char* language : {"'en'", "'zh-Hans'", "'zh-Hant'", "'ja'", "'ko'"}) {
            EXPECT_TRUE(text.contains(QString(language) + ": {")) << file.toStdString() << " " << language;
        }
    }
}

TEST(ChromeExtensionInstallation, installsTheBundledExtension)
{
    Installation installation;
    const QString shipped = sourceDirectory() + "/Resources/ChromeExtension";
    // The made-up extension is moved aside as a whole, so none of its files can stand in for one
    // that the shipped extension lacks. The host program beside it stays and is the one installed.
    QDir().rename(installation.source(), installation.source() + ".test");
    QDirIterator it(shipped, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rest of the path keeps its leading slash and its subfolder, as in /icons/icon16.png,
        // so the tree is rebuilt in the same shape.
        writeFile(installation.source() + path.mid(shipped.size()), readFile(path));
    }

    installation.prepare();
    for (const QString& name : standardFiles) {
        EXPECT_EQ(readFile(installation.copy() + "/" + name), readFile(shipped + "/" + name)) << name.toStdString();
    }
    // Only the origins are compared, because the installed manifest differs from the shipped
    // template by the path that prepare() sets.
    EXPECT_EQ(readObject(installation.hostManifest()).value("allowed_origins"),
              readObject(shipped + "/NativeMessagingHost.json").value("allowed_origins"));
}
