#include "state/Warmer.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace quillary::state {

Warmer::~Warmer() {
    stop();
}

void Warmer::stop() {
    m_stop = true;
    for (auto& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
    m_stop = false;
}

void Warmer::warm(Shared<EntryList> entries) {
    stop();
    constexpr std::size_t kThreads = 2;
    for (std::size_t first = 0; first < kThreads; ++first) {
        m_threads.emplace_back([this, entries, first] {
#ifdef __linux__
            // Below the interface thread: this is work for idle moments.
            setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
            try {
                for (std::size_t i = first; i < entries->size() && !m_stop; i += kThreads) {
                    const Entry& entry = *(*entries)[i];
                    entry.text();
                }
            } catch (...) {
                // Only a head start: whatever is left is worked out when first asked for.
            }
        });
    }
}

} // namespace quillary::state
