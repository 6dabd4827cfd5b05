#pragma once

#include <QObject>

class QSocketNotifier;

// Tells when a volume was mounted or unmounted anywhere in this process's
// view of the system. The kernel marks /proc/self/mountinfo with a priority
// event on every change of the mount table; nothing else has to be read.
class MountTableEvents : public QObject {
    Q_OBJECT

public:
    explicit MountTableEvents(QObject* parent = nullptr);
    ~MountTableEvents() override;

    MountTableEvents(const MountTableEvents&) = delete;
    MountTableEvents& operator=(const MountTableEvents&) = delete;

    // False where the table cannot be opened; then nothing is ever reported.
    bool isActive() const { return descriptor_ >= 0; }

signals:
    void changed();

private:
    int descriptor_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
