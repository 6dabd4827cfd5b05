#include "Platform/BackgroundPool.h"

#include <QThreadPool>

namespace {

// Destroyed with the other globals at exit, once its tasks have ended.
Q_GLOBAL_STATIC(QThreadPool, pool)

}  // namespace

QThreadPool& backgroundPool() {
    return *pool();
}
