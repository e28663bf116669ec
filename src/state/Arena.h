#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillary::state {

// Records that live for the whole run (everything the start-up load builds, and the search text
// of each entry) are allocated densely from memory that is cheap to touch: chunks of 2 MiB
// backed by huge pages where the system offers them, rather than the general heap, whose fresh
// pages each cost a fault of their own.
//
// While an ArenaScope lives on a thread, what that thread allocates with `new` comes from the
// arena; nested scopes are allowed. A chunk is handed back to the system once everything
// allocated in it has been freed, so only what is meant to stay should be allocated in a scope:
// short-lived values there keep their room until their neighbours go.
class ArenaScope final {
public:
    ArenaScope();
    ~ArenaScope();
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;
};

// While it lives, a thread of its own faults in the arena's next chunks ahead of the threads
// filling them, so that a large load finds its memory ready rather than waiting on each page
// the system has to clear.
class ArenaWarmup final {
public:
    ArenaWarmup();
    ~ArenaWarmup();
    ArenaWarmup(const ArenaWarmup&) = delete;
    ArenaWarmup& operator=(const ArenaWarmup&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};

// How many bytes the arena's chunks in use hold now (for tests and measurements).
unsigned long long arenaBytesInUse();

} // namespace quillary::state
