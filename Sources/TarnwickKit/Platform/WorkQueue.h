#pragma once

#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

class QThreadPool;

// Background work of one owner, which its end drains. Plain tasks run one at
// a time, in the order they were submitted; tasks submitted as side by side
// (renders, decodes) run together on as many threads as there are cores. The
// order still holds around them: such a task starts once every plain task
// before it has finished, and a plain task starts once every task before it,
// side by side or not, has finished. The label names the threads.
class WorkQueue {
public:
    explicit WorkQueue(const QString& label, QThread::Priority priority = QThread::InheritPriority);
    // Lets the running tasks finish and drops the tasks still waiting.
    ~WorkQueue();

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Callable from any thread.
    void submit(std::function<void()> task);
    // The same for a task that may run beside the others submitted this way.
    void submitSideBySide(std::function<void()> task);

    // How many submitted tasks have not started yet. Callable from any thread.
    std::size_t waiting();
    // How many side-by-side tasks may run at once.
    int breadth() const { return breadth_; }

private:
    struct Task {
        std::function<void()> work;
        bool sideBySide = false;
    };
    void enqueue(std::function<void()> task, bool sideBySide);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    int running_ = 0;  // side-by-side tasks started and not finished
    bool stopping_ = false;
    int breadth_ = 1;
    std::optional<int> lowNice_;  // of its threads, which yield to the main thread
    QThreadPool* pool_ = nullptr;
    QThread* thread_ = nullptr;
};
