#include "Platform/WorkQueue.h"

#include <QThreadPool>

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Qt leaves a thread's priority alone under Linux's ordinary scheduling, so a
// low-priority worker is made nicer itself, by a fixed step from the thread
// that made the queue (pool threads would otherwise inherit the step twice):
// the thread that answers the user then wins the cores whenever it needs them.
void lowerThisThread(int nice)
{
    thread_local const bool lowered = ::setpriority(PRIO_PROCESS, ::gettid(), nice) == 0;
    (void)lowered;
}

}  // namespace

WorkQueue::WorkQueue(const QString& label, QThread::Priority priority)
    : breadth_(std::max(1, QThread::idealThreadCount()))
{
    pool_ = new QThreadPool;
    pool_->setMaxThreadCount(breadth_);
    pool_->setThreadPriority(priority);
    pool_->setObjectName(label);
    if (priority <= QThread::LowPriority) {
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, ::gettid());
        if (errno == 0)
            lowNice_ = std::min(nice + 5, 19);
    }
    thread_ = QThread::create([this] {
        if (lowNice_)
            lowerThisThread(*lowNice_);
        run();
    });
    thread_->setObjectName(label);
    thread_->start(priority);
}

WorkQueue::~WorkQueue()
{
    // A dropped task's captures are destroyed outside the lock: their
    // destructors may well ask this queue something.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    dropped.clear();
    thread_->wait();
    delete thread_;
    pool_->waitForDone();
    delete pool_;
}

void WorkQueue::submit(std::function<void()> task)
{
    enqueue(std::move(task), false);
}

void WorkQueue::submitSideBySide(std::function<void()> task)
{
    enqueue(std::move(task), true);
}

void WorkQueue::enqueue(std::function<void()> task, bool sideBySide)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.push_back({std::move(task), sideBySide});
    }
    wake_.notify_all();
}

std::size_t WorkQueue::waiting()
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void WorkQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            // The first task waits where it is, so waiting() still counts it.
            wake_.wait(lock, [this] {
                if (stopping_)
                    return true;
                if (tasks_.empty())
                    return false;
                return tasks_.front().sideBySide ? running_ < breadth_ : running_ == 0;
            });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            if (task.sideBySide)
                ++running_;
        }
        if (!task.sideBySide) {
            task.work();
            continue;
        }
        pool_->start([this, work = std::move(task.work)] {
            if (lowNice_)
                lowerThisThread(*lowNice_);
            work();
            {
                std::lock_guard lock(mutex_);
                --running_;
            }
            wake_.notify_all();
        });
    }
}
