#include "state/Arena.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#define QUILLARY_ARENA 1
#endif

// The program's `new` and `delete`: the general heap, except inside an arena scope. Every
// pointer is told apart by its address, so memory from either may be freed on any thread.

namespace quillary::state {

namespace {

#ifdef QUILLARY_ARENA

constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
// Address room only: nothing is backed until it is touched.
constexpr std::size_t kRegionBytes = std::size_t{8} << 30;
constexpr std::size_t kChunks = kRegionBytes / kChunkBytes;
// Larger blocks are rare and may be resized often (growing vectors): the heap takes them.
constexpr std::size_t kLargestBlock = kChunkBytes / 8;

// The region's start once it is there: every `delete` looks at it.
std::atomic<std::uintptr_t> g_base{0};

class Region final {
public:
    static Region& instance() {
        // Never destroyed: memory from it may be freed during the exit, after any destructor.
        static Region* region = new (std::malloc(sizeof(Region))) Region;
        return *region;
    }

    std::size_t chunkOf(const void* pointer) const {
        return (reinterpret_cast<std::uintptr_t>(pointer) - m_base) / kChunkBytes;
    }

    char* chunkStart(std::size_t chunk) const {
        return reinterpret_cast<char*>(m_base + chunk * kChunkBytes);
    }

    bool usable() const { return m_base != 0; }

    // A chunk for one thread to fill, counted as held by it; none when the room is used up.
    std::optional<std::size_t> acquire() {
        std::size_t chunk = kChunks;
        {
            std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                chunk = m_free.back();
                m_free.pop_back();
            } else if (const std::size_t fresh = m_fresh.load(std::memory_order_relaxed);
                       fresh < kChunks) {
                chunk = fresh;
                m_fresh.store(fresh + 1, std::memory_order_relaxed);
            }
        }
        if (chunk == kChunks) {
            return std::nullopt;
        }
        m_live[chunk].store(1, std::memory_order_relaxed);
        m_inUse.fetch_add(kChunkBytes, std::memory_order_relaxed);
        return chunk;
    }

    void hold(std::size_t chunk) { m_live[chunk].fetch_add(1, std::memory_order_relaxed); }

    // Drops one hold (a block, or the filling thread's); the last one hands the chunk back.
    void release(std::size_t chunk) {
        if (m_live[chunk].fetch_sub(1, std::memory_order_acq_rel) != 1) {
            return;
        }
        ::madvise(chunkStart(chunk), kChunkBytes, MADV_DONTNEED);
        m_inUse.fetch_sub(kChunkBytes, std::memory_order_relaxed);
        std::lock_guard lock(m_mutex);
        m_free.push_back(chunk);
    }

    unsigned long long inUse() const { return m_inUse.load(std::memory_order_relaxed); }

    // Faults in the fresh chunks up to `ahead` past the next one to be handed out, from
    // `populated` on; returns how far it got. Contents are left as they are, so a chunk already
    // being filled is not disturbed.
    std::size_t populate(std::size_t populated, std::size_t ahead) {
#ifdef MADV_POPULATE_WRITE
        // As far ahead as has been filled already, up to `ahead`: nothing for a journal that
        // needs no chunk at all, and never much more than the load is seen to use.
        const std::size_t handedOut = m_fresh.load(std::memory_order_relaxed);
        const std::size_t until = std::min(kChunks, handedOut + std::min(ahead, handedOut));
        for (populated = std::max(populated, handedOut); populated < until; ++populated) {
            if (::madvise(chunkStart(populated), kChunkBytes, MADV_POPULATE_WRITE) != 0) {
                return kChunks; // not offered here: nothing more to do
            }
        }
#endif
        return populated;
    }

private:
    Region() {
        // Reserved with room to align the start to a chunk, so chunks match huge pages.
        const std::size_t length = kRegionBytes + kChunkBytes;
        void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped == MAP_FAILED) {
            return; // the heap serves everything
        }
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kChunkBytes - 1) & ~(kChunkBytes - 1);
        if (aligned > start) {
            ::munmap(mapped, aligned - start);
        }
        if (const std::uintptr_t end = start + length, used = aligned + kRegionBytes; end > used) {
            ::munmap(reinterpret_cast<void*>(used), end - used);
        }
#ifdef MADV_HUGEPAGE
        ::madvise(reinterpret_cast<void*>(aligned), kRegionBytes, MADV_HUGEPAGE);
#endif
        m_live = static_cast<std::atomic<std::int64_t>*>(
            std::calloc(kChunks, sizeof(std::atomic<std::int64_t>)));
        if (m_live == nullptr) {
            ::munmap(reinterpret_cast<void*>(aligned), kRegionBytes);
            return;
        }
        m_free.reserve(kChunks);
        m_base = aligned;
        g_base.store(aligned, std::memory_order_release);
    }

    std::uintptr_t m_base = 0;
    std::atomic<std::int64_t>* m_live = nullptr; // holds per chunk
    std::mutex m_mutex;
    std::vector<std::size_t> m_free;
    std::atomic<std::size_t> m_fresh{0}; // chunks below were handed out at least once
    std::atomic<unsigned long long> m_inUse{0};
};

// The chunk a thread fills, and how deep in scopes it is. Trivial, so that the check every
// `new` makes costs no more than a read.
struct Filling {
    int depth = 0;
    bool holding = false;
    std::size_t chunk = 0;
    char* next = nullptr;
    char* end = nullptr;
};

constinit thread_local Filling t_filling;

// Lets go of the chunk a thread was filling when the thread ends.
struct Returner {
    ~Returner() {
        if (t_filling.holding) {
            t_filling.holding = false;
            Region::instance().release(t_filling.chunk);
        }
    }
};

void* arenaAllocate(std::size_t size, std::size_t alignment) {
    Filling& filling = t_filling;
    if (filling.depth == 0 || size > kLargestBlock) {
        return nullptr;
    }
    Region& region = Region::instance();
    if (!region.usable()) {
        return nullptr;
    }
    size = std::max<std::size_t>(size, 1);
    const auto place = [&]() -> char* {
        if (!filling.holding) {
            return nullptr;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(filling.next);
        char* aligned = reinterpret_cast<char*>((at + alignment - 1) & ~(alignment - 1));
        if (aligned > filling.end || static_cast<std::size_t>(filling.end - aligned) < size) {
            return nullptr;
        }
        filling.next = aligned + size;
        return aligned;
    };
    char* block = place();
    if (block == nullptr) {
        const auto chunk = region.acquire();
        if (!chunk) {
            return nullptr;
        }
        static thread_local Returner returner;
        (void)returner;
        if (filling.holding) {
            region.release(filling.chunk);
        }
        filling.holding = true;
        filling.chunk = *chunk;
        filling.next = region.chunkStart(*chunk);
        filling.end = filling.next + kChunkBytes;
        block = place();
    }
    region.hold(filling.chunk);
    return block;
}

bool arenaFree(void* pointer) {
    const std::uintptr_t base = g_base.load(std::memory_order_relaxed);
    if (base == 0 || reinterpret_cast<std::uintptr_t>(pointer) - base >= kRegionBytes) {
        return false;
    }
    Region& region = Region::instance();
    region.release(region.chunkOf(pointer));
    return true;
}

#else

void* arenaAllocate(std::size_t, std::size_t) {
    return nullptr;
}
bool arenaFree(void*) {
    return false;
}

#endif

void* allocate(std::size_t size, std::size_t alignment) {
    if (void* block = arenaAllocate(size, alignment)) {
        return block;
    }
    for (;;) {
        void* block = nullptr;
        if (alignment <= alignof(std::max_align_t)) {
            block = std::malloc(size == 0 ? 1 : size);
        } else {
            const std::size_t rounded =
                (std::max<std::size_t>(size, 1) + alignment - 1) & ~(alignment - 1);
            block = std::aligned_alloc(alignment, rounded);
        }
        if (block != nullptr) {
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            return nullptr;
        }
        handler();
    }
}

void deallocate(void* pointer) {
    if (pointer != nullptr && !arenaFree(pointer)) {
        std::free(pointer);
    }
}

} // namespace

ArenaScope::ArenaScope() {
#ifdef QUILLARY_ARENA
    Region::instance(); // made outside any scope: making it allocates
    ++t_filling.depth;
#endif
}

ArenaScope::~ArenaScope() {
#ifdef QUILLARY_ARENA
    --t_filling.depth;
#endif
}

ArenaWarmup::ArenaWarmup() {
#ifdef QUILLARY_ARENA
    if (!Region::instance().usable()) {
        return;
    }
    m_thread = std::thread([this] {
        // A few chunks ahead: enough for the filling threads never to wait, little enough that
        // nothing faulted in stays unused for long.
        constexpr std::size_t kAhead = 8;
        std::size_t populated = 0;
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            populated = Region::instance().populate(populated, kAhead);
            lock.lock();
            if (populated >= kChunks) {
                return;
            }
            m_stopped.wait_for(lock, std::chrono::microseconds(500));
        }
    });
#endif
}

ArenaWarmup::~ArenaWarmup() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

unsigned long long arenaBytesInUse() {
#ifdef QUILLARY_ARENA
    return Region::instance().inUse();
#else
    return 0;
#endif
}

} // namespace quillary::state

using quillary::state::allocate;
using quillary::state::deallocate;

namespace {

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    if (void* block = allocate(size, alignment)) {
        return block;
    }
    throw std::bad_alloc();
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

} // namespace

void* operator new(std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
void* operator new[](std::size_t size) {
    return allocateOrThrow(size, kPlain);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, kPlain);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}
