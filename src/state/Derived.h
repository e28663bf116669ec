#pragma once

#include <atomic>
#include <memory>

namespace quillary::state {

// A value computed from a record on first use and kept beside it: any thread may ask, the
// work is done at most a few times and one result wins. A copy starts empty, because a copied
// record is about to become a different record.
template <typename T> class Derived final {
public:
    Derived() = default;
    Derived(const Derived&) noexcept {}
    Derived& operator=(const Derived&) noexcept {
        delete m_value.exchange(nullptr);
        return *this;
    }
    ~Derived() { delete m_value.load(); }

    // `compute` gives a std::unique_ptr<const T>.
    template <typename Compute> const T& get(Compute&& compute) const {
        if (const T* value = m_value.load(std::memory_order_acquire)) {
            return *value;
        }
        std::unique_ptr<const T> fresh = compute();
        const T* expected = nullptr;
        if (m_value.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel)) {
            return *fresh.release();
        }
        return *expected;
    }

    bool ready() const { return m_value.load(std::memory_order_acquire) != nullptr; }

private:
    mutable std::atomic<const T*> m_value{nullptr};
};

} // namespace quillary::state
