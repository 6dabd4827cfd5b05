#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

// One application per data folder. The first holds a lock on
// <data folder>/.instance.lock and listens on a local socket named from the
// folder's path; a later launch hands its files (or, without files, its
// wish to see the program) to the first and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, unguarded };

    explicit SingleInstance(const QString& dataDirectory, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or hands `files` to the running instance. `unguarded`
    // when the lock file cannot even be made (the data folder is unusable;
    // start-up reports that itself). A launch in the background without
    // files asks nothing of a running instance: it is already there.
    Role claim(const QStringList& files, bool background = false);

    // Files a later launch handed over (absolute paths), on the main thread.
    std::function<void(const QStringList& files)> onFiles;
    // A later launch without files: the user is asking for the program itself.
    std::function<void()> onActivation;

    static QString serverName(const QString& dataDirectory);

private:
    void accept();
    bool handOver(const QStringList& files);
    // Whether an instance listens under the name.
    static bool answers(const QString& name);

    QString dataDirectory_;
    int lockDescriptor_ = -1;
    QLocalServer* server_ = nullptr;
};
