#include "Platform/MountTableEvents.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

MountTableEvents::MountTableEvents(QObject* parent)
    : QObject(parent)
{
    descriptor_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0)
        return;
    // Each poll that reports the change also takes it, so one change is one
    // activation and no read is needed to re-arm.
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountTableEvents::changed);
}

MountTableEvents::~MountTableEvents()
{
    if (notifier_)
        notifier_->setEnabled(false);
    if (descriptor_ >= 0)
        ::close(descriptor_);
}
