#pragma once

class QThreadPool;

// The pool of the program's own background tasks: preview decodes, probes,
// folder reads and clean-up. Qt's global pool is left to Qt, which hands it
// segments of its parallel painting and image conversions and waits for them,
// the main thread too: a decode of ours queued there would hold the interface
// up until it ends.
QThreadPool& backgroundPool();
