#pragma once

#include "state/AppState.h"

#include <atomic>
#include <thread>
#include <vector>

namespace quillary::state {

// Works out every entry's search text in the background, on two threads, so that
// the first search of a large journal finds them ready and the interface never waits
// for them. Stops, unfinished, when it goes away.
class Warmer final {
public:
    Warmer() = default;
    ~Warmer();
    Warmer(const Warmer&) = delete;
    Warmer& operator=(const Warmer&) = delete;

    void warm(Shared<EntryList> entries);

private:
    void stop();

    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace quillary::state
