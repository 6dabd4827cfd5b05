#include "Platform/SingleInstance.h"

#include "Platform/PosixFile.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Long enough for a starting first instance to begin listening, short enough not to hang a launch.
constexpr int handOverMilliseconds = 5000;

}  // namespace

SingleInstance::SingleInstance(const QString& dataDirectory, QObject* parent)
    : QObject(parent), dataDirectory_(QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath())) {}

SingleInstance::~SingleInstance() {
    if (server_) {
        server_->close();
    }
    if (lockDescriptor_ >= 0) {
        ::close(lockDescriptor_);
    }
}

QString SingleInstance::serverName(const QString& dataDirectory) {
    const QByteArray path = QDir::cleanPath(QFileInfo(dataDirectory).absoluteFilePath()).toUtf8();
    return u"tarnwick-"_s
        + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::Role SingleInstance::claim(const QStringList& files, bool background) {
    try {
        PosixFile::makeFolders(dataDirectory_, 0755);
    } catch (...) {
        return Role::unguarded;
    }
    const QByteArray lockPath = PosixFile::encoded(dataDirectory_ + u"/.instance.lock"_s);
    lockDescriptor_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockDescriptor_ < 0) {
        return Role::unguarded;
    }
    int locked;
    do {
        locked = ::flock(lockDescriptor_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(lockDescriptor_);
        lockDescriptor_ = -1;
        if (!background || !files.isEmpty()) {
            handOver(files);
        }
        return Role::secondary;
    }
    const QString name = serverName(dataDirectory_);
    // The lock file can have gone with a deleted data folder while its holder
    // runs on; that holder still listens, and stays the one instance.
    if (answers(name)) {
        ::close(lockDescriptor_);
        lockDescriptor_ = -1;
        if (!background || !files.isEmpty()) {
            handOver(files);
        }
        return Role::secondary;
    }
    // A socket file left by a run that was killed would refuse the listen.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(name);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::primary;
}

bool SingleInstance::answers(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    // A socket file of a process that is gone refuses at once.
    const bool connected = socket.waitForConnected(1000);
    socket.abort();
    return connected;
}

bool SingleInstance::handOver(const QStringList& files) {
    const QDeadlineTimer deadline(handOverMilliseconds);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(serverName(dataDirectory_));
        if (socket.waitForConnected(200)) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // The first instance holds the lock but may not listen yet.
        QThread::msleep(50);
    }
    QJsonArray array;
    for (const QString& file : files) {
        array.append(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    }
    socket.write(QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n');
    socket.waitForBytesWritten(handOverMilliseconds);
    // Wait for the first instance to take the message before ending.
    socket.waitForReadyRead(handOverMilliseconds);
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                return;
            }
            const QJsonArray array = QJsonDocument::fromJson(socket->readLine()).array();
            socket->write("ok\n");
            socket->flush();
            QStringList files;
            for (const auto& value : array) {
                if (value.isString() && QFileInfo(value.toString()).isAbsolute()) {
                    files.append(value.toString());
                }
            }
            if (array.isEmpty()) {
                if (onActivation) {
                    onActivation();
                }
            } else if (onFiles && !files.isEmpty()) {
                onFiles(files);
            }
        });
    }
}
