/*
 * Runs queued closures on one thread that the object owns: submit() appends under the mutex and
 * wakes run(), which pops from the front and executes.
 */
#include "Platform/SerialQueue.h"

SerialQueue::SerialQueue(const QString& label, QThread::Priority priority)
{
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(label);
    thread_->start(priority);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    thread_->wait();
    delete thread_;
}

void SerialQueue::submit(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        // Once the destructor has begun, a late task is dropped here.
        if (stopping_)
            return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

std::size_t SerialQueue::waiting()
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // The predicate also covers a notify that came before the wait began.
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run with the mutex released, so a task may itself call submit().
        task();
    }
}
