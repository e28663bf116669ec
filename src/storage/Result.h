#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillary::storage {

// A failure as it crosses the storage boundary: one message text, never an exception.
struct Error {
    std::string message;
    int sqliteCode = 0; // SQLite's extended result code where SQLite reported the failure
};

// Either the answer or the message of what went wrong.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value)
        : m_value(std::in_place_index<0>, std::move(value)) {}
    Result(Error error)
        : m_value(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(m_value); }
    const T& value() const& { return std::get<0>(m_value); }
    T&& value() && { return std::get<0>(std::move(m_value)); }

    const std::string& error() const { return std::get<1>(m_value).message; }
    const Error& failure() const { return std::get<1>(m_value); }
    Error takeError() && { return std::get<1>(std::move(m_value)); }

private:
    std::variant<T, Error> m_value;
};

using Status = Result<std::monostate>;

inline Status success() {
    return Status(std::monostate{});
}

} // namespace quillary::storage
