#pragma once

#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// One worker thread that runs submitted tasks one at a time, in the order
// they were submitted. The label names the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label, QThread::Priority priority = QThread::InheritPriority);
    // Lets the running task finish and drops the tasks still waiting.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Callable from any thread.
    void submit(std::function<void()> task);

    // How many submitted tasks have not started yet. Callable from any thread.
    std::size_t waiting();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    QThread* thread_ = nullptr;
};
