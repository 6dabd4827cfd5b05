// What a screen reader meets, heard from outside: the real application on a
// virtual X server, with a session bus and an accessibility bus of the test's
// own, its accessible tree walked over D-Bus as assistive technology walks it.
// Every control a user can focus or press has a name in the home window, a
// card, the editor and both pages of the settings window, and every window
// shown is announced as a window by its title; a wrong width or limit is
// heard in its own field.

#include "EditorWindowFixture.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString busLauncher = u"/usr/libexec/at-spi-bus-launcher"_s;
const QString registryService = u"org.a11y.atspi.Registry"_s;
const QString rootPath = u"/org/a11y/atspi/accessible/root"_s;
const QString accessibleInterface = u"org.a11y.atspi.Accessible"_s;
const QString actionInterface = u"org.a11y.atspi.Action"_s;
const QString editableTextInterface = u"org.a11y.atspi.EditableText"_s;
const QString accessibilityConnection = u"screen-reader"_s;
// Bits of an object's state set, numbered as AtspiStateType numbers them.
constexpr int focusableState = 11;
constexpr int showingState = 25;
// Far more than any window of the program holds; a walk that goes on is lost in a cycle.
constexpr int mostObjects = 4000;

// One object of the tree as assistive technology hears it.
struct Heard {
    QString path;
    QString name;
    QString role;  // the role's name: "frame", "push button"…
    bool focusable = false;
    bool showing = false;
    QStringList actions;
    QString description;  // read only for an object without a name, to tell where it is
    QString within;  // the name of the nearest named object around it
    QString window;  // the name of the top-level window it lies in
    bool topLevel = false;

    bool reachable() const { return focusable || !actions.isEmpty(); }
};

struct Tree {
    std::vector<Heard> objects;
    // Why the walk is not whole (a call failed, or the tree changed under it); empty when it is.
    QString failure;

    // The shown top-level windows named `title`.
    int shownWindows(const QString& title) const {
        int count = 0;
        for (const Heard& object : objects) {
            count += object.topLevel && object.showing && object.name == title;
        }
        return count;
    }
    bool holds(const QString& window, const QString& name) const {
        for (const Heard& object : objects) {
            if (object.window == window && object.name == name) {
                return true;
            }
        }
        return false;
    }
    // What a screen reader meets without a name in the windows named `window`, one a line.
    QString unnamed(const QString& window) const {
        QStringList found;
        for (const Heard& object : objects) {
            if (object.window == window && object.reachable() && object.name.trimmed().isEmpty()) {
                found.append(u"%1 %2 (actions %3) described as \"%4\" within \"%5\""_s.arg(
                    object.role, object.path, object.actions.join(u", "_s), object.description, object.within));
            }
        }
        return found.join(u'\n');
    }
    // The shown top-level windows announced without a title or not as a window, one a line.
    QString untitledWindows() const {
        static const QStringList windowRoles {u"frame"_s, u"window"_s, u"dialog"_s};
        QStringList found;
        for (const Heard& object : objects) {
            if (object.topLevel && object.showing
                && (object.name.trimmed().isEmpty() || !windowRoles.contains(object.role))) {
                found.append(u"%1 %2 \"%3\""_s.arg(object.role, object.path, object.name));
            }
        }
        return found.join(u'\n');
    }
};

// The accessible objects of one program, asked over the accessibility bus.
class AccessibleProgram {
public:
    AccessibleProgram(QDBusConnection bus, QString service)
        : bus_(std::move(bus)), service_(std::move(service)) {}

    Tree walk() {
        Tree tree;
        QSet<QString> seen;
        for (const QString& window : children(rootPath, tree)) {
            visit(window, {}, {}, true, tree, seen);
        }
        return tree;
    }

    // Presses the object of the window `window` named `name` as a screen reader
    // would, with its first action; false when there is none to press.
    bool press(const QString& window, const QString& name) {
        const Tree tree = walk();
        for (const Heard& object : tree.objects) {
            if (object.window == window && object.name == name && !object.actions.isEmpty()) {
                const QDBusMessage done = call(object.path, actionInterface, u"DoAction"_s, {0});
                return done.type() == QDBusMessage::ReplyMessage && done.arguments().value(0).toBool();
            }
        }
        return false;
    }

    // The description a screen reader hears of the object of the window
    // `window` named `name` in the role `role`; none when there is no such object.
    std::optional<QString> description(const QString& window, const QString& name, const QString& role) {
        const Tree tree = walk();
        for (const Heard& object : tree.objects) {
            if (object.window == window && object.name == name && object.role == role) {
                const QDBusMessage reply = call(object.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                                {accessibleInterface, u"Description"_s});
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
                }
            }
        }
        return std::nullopt;
    }

    // Sets the whole text of the object of the window `window` named `name` in
    // the role `role`, as dictation and screen readers do; false when no such
    // object took it.
    bool setText(const QString& window, const QString& name, const QString& role, const QString& text) {
        const Tree tree = walk();
        for (const Heard& object : tree.objects) {
            if (object.window == window && object.name == name && object.role == role) {
                const QDBusMessage done = call(object.path, editableTextInterface, u"SetTextContents"_s, {text});
                return done.type() == QDBusMessage::ReplyMessage && done.arguments().value(0).toBool();
            }
        }
        return false;
    }

private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const {
        QDBusMessage message = QDBusMessage::createMethodCall(service_, path, interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 30000);
    }

    // A reply whose first argument has `signature`; none, and the walk's failure set, otherwise.
    std::optional<QDBusMessage> answer(const QString& path, const QString& interface, const QString& method,
                                       const QVariantList& arguments, const QString& signature, Tree& tree) const {
        const QDBusMessage reply = call(path, interface, method, arguments);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != signature) {
            if (tree.failure.isEmpty()) {
                tree.failure = u"%1.%2 on %3: %4 %5"_s.arg(interface, method, path, reply.errorName(),
                                                           reply.errorMessage());
            }
            return std::nullopt;
        }
        return reply;
    }

    QStringList children(const QString& path, Tree& tree) const {
        QStringList paths;
        const auto reply = answer(path, accessibleInterface, u"GetChildren"_s, {}, u"a(so)"_s, tree);
        if (!reply) {
            return paths;
        }
        const QDBusArgument list = reply->arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            paths.append(child.path());
        }
        list.endArray();
        return paths;
    }

    void visit(const QString& path, const QString& within, const QString& window, bool topLevel, Tree& tree,
               QSet<QString>& seen) const {
        if (!tree.failure.isEmpty()) {
            return;
        }
        if (seen.contains(path) || int(tree.objects.size()) >= mostObjects) {
            tree.failure = u"the walk came to %1 again, or found more than %2 objects"_s.arg(path).arg(mostObjects);
            return;
        }
        seen.insert(path);
        Heard heard;
        heard.path = path;
        heard.within = within;
        heard.topLevel = topLevel;
        const auto name = answer(path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                 {accessibleInterface, u"Name"_s}, u"v"_s, tree);
        const auto role = answer(path, accessibleInterface, u"GetRoleName"_s, {}, u"s"_s, tree);
        const auto state = answer(path, accessibleInterface, u"GetState"_s, {}, u"au"_s, tree);
        const auto interfaces = answer(path, accessibleInterface, u"GetInterfaces"_s, {}, u"as"_s, tree);
        if (!name || !role || !state || !interfaces) {
            return;
        }
        heard.name = name->arguments().value(0).value<QDBusVariant>().variant().toString();
        heard.role = role->arguments().value(0).toString();
        const QList<uint> states = qdbus_cast<QList<uint>>(state->arguments().value(0));
        const uint low = states.value(0);
        heard.focusable = (low >> focusableState) & 1u;
        heard.showing = (low >> showingState) & 1u;
        heard.window = topLevel ? heard.name : window;
        if (interfaces->arguments().value(0).toStringList().contains(actionInterface)) {
            const auto actions = answer(path, actionInterface, u"GetActions"_s, {}, u"a(sss)"_s, tree);
            if (!actions) {
                return;
            }
            const QDBusArgument list = actions->arguments().value(0).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString actionName;
                QString description;
                QString keys;
                list.beginStructure();
                list >> actionName >> description >> keys;
                list.endStructure();
                heard.actions.append(actionName);
            }
            list.endArray();
        }
        if (heard.reachable() && heard.name.trimmed().isEmpty()) {
            const auto description = answer(path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                             {accessibleInterface, u"Description"_s}, u"v"_s, tree);
            if (!description) {
                return;
            }
            heard.description = description->arguments().value(0).value<QDBusVariant>().variant().toString();
        }
        tree.objects.push_back(heard);
        for (const QString& child : children(path, tree)) {
            visit(child, heard.name.trimmed().isEmpty() ? within : heard.name, heard.window, false, tree, seen);
        }
    }

    QDBusConnection bus_;
    QString service_;
};

class ScreenReaderWindows : public EditorWindows {
protected:
    void SetUp() override {
        EditorWindows::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (!QFile::exists(busLauncher)) {
            GTEST_SKIP() << "at-spi-bus-launcher is not installed (scripts/setup.sh installs at-spi2-core): "
                            "the screen reader's walk needs an accessibility bus.";
        }
        session.emplace();
        ASSERT_FALSE(session->address().isEmpty()) << "dbus-daemon did not start a session bus for the test";
        ASSERT_TRUE(QDir().mkpath(home.filePath(u"runtime"_s)));
        QFile::setPermissions(home.filePath(u"runtime"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = windowEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session->address());
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.setStandardOutputFile(home.filePath(u"bus-launcher.log"_s));
        // SIGTERM, on which it ends the accessibility bus it started, as SIGKILL would not.
        startTiedToThisProcess(launcher, busLauncher, {u"--launch-immediately"_s}, environment, SIGTERM);
        ASSERT_TRUE(launcher.waitForStarted(10000)) << launcher.errorString().toStdString();

        // The launcher tells where the accessibility bus is once it has started it.
        QDBusConnection sessionBus = session->connect(u"screen-reader-session"_s);
        QString address;
        ASSERT_TRUE(waitUntil(
            [&] {
                const QDBusMessage reply = sessionBus.call(
                    QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s,
                                                   u"GetAddress"_s),
                    QDBus::Block, 30000);
                if (reply.type() == QDBusMessage::ReplyMessage) {
                    address = reply.arguments().value(0).toString();
                }
                return !address.isEmpty() || launcher.state() == QProcess::NotRunning;
            },
            60000))
            << "the accessibility bus did not start";
        ASSERT_FALSE(address.isEmpty()) << "the bus launcher ended";
        accessibility = QDBusConnection::connectToBus(address, accessibilityConnection);
        ASSERT_TRUE(accessibility.isConnected()) << accessibility.lastError().message().toStdString();
        // The registry is started on the first call to it.
        ASSERT_TRUE(waitUntil(
            [&] {
                return accessibility
                           .call(QDBusMessage::createMethodCall(registryService, rootPath, accessibleInterface,
                                                                u"GetChildren"_s),
                                 QDBus::Block, 30000)
                           .type()
                    == QDBusMessage::ReplyMessage;
            },
            60000))
            << "the accessibility registry did not answer";

        QProcessEnvironment heard;
        heard.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session->address());
        // No screen reader announces itself here, so the program is told to listen anyway.
        heard.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        ASSERT_NO_FATAL_FAILURE(startInChinese(heard));
        ASSERT_TRUE(waitUntil([&] { return programService().has_value(); }, 60000))
            << "the application did not join the accessibility bus";
        program.emplace(accessibility, *programService());
    }

    void TearDown() override {
        EditorWindows::TearDown();
        program.reset();
        accessibility = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(accessibilityConnection);
        if (launcher.state() != QProcess::NotRunning) {
            // It takes the accessibility bus and the registry down with it.
            launcher.terminate();
            if (!launcher.waitForFinished(20000)) {
                launcher.kill();
                launcher.waitForFinished(10000);
            }
        }
        if (HasFailure()) {
            std::cout << "--- bus launcher ---\n"
                      << readAll(home.filePath(u"bus-launcher.log"_s)).right(4000).toStdString() << std::endl;
        }
        session.reset();
    }

    // The application's own connection to the accessibility bus, as the registry lists it.
    std::optional<QString> programService() const {
        const QDBusMessage reply = accessibility.call(
            QDBusMessage::createMethodCall(registryService, rootPath, accessibleInterface, u"GetChildren"_s),
            QDBus::Block, 30000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"a(so)"_s) {
            return std::nullopt;
        }
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        std::optional<QString> found;
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath path;
            list.beginStructure();
            list >> service >> path;
            list.endStructure();
            const QDBusReply<uint> pid = accessibility.interface()->servicePid(service);
            if (pid.isValid() && qint64(pid.value()) == application.processId()) {
                found = service;
            }
        }
        list.endArray();
        return found;
    }

    // Walks the tree until one whole walk shows the window `title`, holding an
    // object named `marker`, with nothing unnamed in it (the bridge fills the
    // tree in as it hears of changes); then the checks on that walk.
    void expectEveryControlNamed(const QString& title, const QString& marker) {
        Tree tree;
        waitUntil(
            [&] {
                tree = program->walk();
                return tree.failure.isEmpty() && tree.shownWindows(title) == 1 && tree.holds(title, marker)
                    && tree.unnamed(title).isEmpty() && tree.untitledWindows().isEmpty();
            },
            60000);
        SCOPED_TRACE(title.toStdString());
        ASSERT_EQ(tree.failure.toStdString(), "") << "the walk did not finish";
        ASSERT_EQ(tree.shownWindows(title), 1) << "no single shown window titled so";
        EXPECT_TRUE(tree.holds(title, marker)) << "nothing named " << marker.toStdString() << " in the window";
        int reachable = 0;
        for (const Heard& object : tree.objects) {
            reachable += object.window == title && object.reachable();
        }
        EXPECT_GT(reachable, 2) << "a window with hardly a control to reach";
        EXPECT_EQ(tree.unnamed(title).toStdString(), "") << "controls a screen reader meets without a name";
        EXPECT_EQ(tree.untitledWindows().toStdString(), "") << "windows announced without their title";
    }

    std::optional<PrivateBus> session;
    QProcess launcher;
    QDBusConnection accessibility {QString()};
    std::optional<AccessibleProgram> program;
};

}  // namespace

TEST_F(ScreenReaderWindows, hearsANameForEveryControlOfHomeACardTheEditorAndBothSettingsPages) {
    expectEveryControlNamed(u"Vorlane"_s, u"Vorlane 首页"_s);

    ASSERT_NO_FATAL_FAILURE(captureToFirstCard(u"shot-01.png"_s, twoColourScreenshot()));
    expectEveryControlNamed(u"shot-01.png"_s, u"编辑图片"_s);

    ASSERT_NO_FATAL_FAILURE(editFirstCard());
    expectEveryControlNamed(u"Vorlane"_s, u"放大"_s);

    // The settings window and its other page, opened as a screen reader's user opens them.
    ASSERT_TRUE(waitUntil([&] { return program->press(u"Vorlane"_s, u"设置"_s); }, 30000))
        << "the settings button could not be pressed over the accessibility bus";
    expectEveryControlNamed(u"设置"_s, u"登录时启动"_s);
    ASSERT_TRUE(waitUntil([&] { return program->press(u"设置"_s, u"接收目录"_s); }, 30000))
        << "the page button could not be pressed over the accessibility bus";
    expectEveryControlNamed(u"设置"_s, u"使用自定义目录"_s);
}

TEST_F(ScreenReaderWindows, hearsAWrongWidthAndAWrongLimitEachInItsOwnField) {
    ASSERT_NO_FATAL_FAILURE(captureToFirstCard(u"shot-02.png"_s, twoColourScreenshot()));
    ASSERT_NO_FATAL_FAILURE(editFirstCard());
    const auto windows = applicationWindows(u"Vorlane"_s);
    ASSERT_EQ(windows.size(), 1u);
    const auto window = display.geometry(windows.front());
    ASSERT_TRUE(window);

    for (const QString& field : {u"宽"_s, u"上限"_s}) {
        ASSERT_TRUE(clickControl(field, *window)) << field.toStdString();
        ASSERT_EQ(display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+a"_s}).exitCode, 0);
        ASSERT_EQ(display.xdotool({u"type"_s, field == u"宽"_s ? u"abc"_s : u"0"_s}).exitCode, 0);
    }
    const QString widthMessage = u"请输入 1–320 的整数宽度。"_s;
    const QString limitMessage = u"文件上限需为 1–100000 KB 的整数。"_s;
    std::optional<QString> width;
    std::optional<QString> limit;
    EXPECT_TRUE(waitUntil(
        [&] {
            width = program->description(u"Vorlane"_s, u"宽"_s, u"text"_s);
            limit = program->description(u"Vorlane"_s, u"上限"_s, u"text"_s);
            return width == widthMessage && limit == limitMessage;
        },
        30000))
        << "the width field says \"" << width.value_or(u"(none)"_s).toStdString() << "\", the limit field \""
        << limit.value_or(u"(none)"_s).toStdString() << "\"";
    // The message under the fields, the width's while both are wrong, can be found by its words too.
    EXPECT_TRUE(program->walk().holds(u"Vorlane"_s, widthMessage));
}

TEST_F(ScreenReaderWindows, aWidthSetOverTheAccessibilityBusReachesTheTransferCopy) {
    ASSERT_NO_FATAL_FAILURE(captureToFirstCard(u"shot-03.png"_s, twoColourScreenshot({1200, 700})));
    ASSERT_NO_FATAL_FAILURE(editFirstCard());
    const auto transferOfWidth = [&](int width) {
        return waitUntil(
            [&] {
                const auto newest = newestTransfer();
                return newest && newest->second.width() == width;
            },
            30000);
    };
    ASSERT_TRUE(transferOfWidth(1200)) << "no first transfer copy at the image's width";

    // Dictation and screen readers set the field's whole text, with no key typed.
    ASSERT_TRUE(waitUntil([&] { return program->setText(u"Vorlane"_s, u"宽"_s, u"text"_s, u"800"_s); }, 30000))
        << "the width field took no text over the accessibility bus";
    EXPECT_TRUE(transferOfWidth(800)) << "the width set over the bus never reached a transfer copy";
}
