#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

namespace tamrik::detail {

struct RawDeleter {
    void operator()(void* p) const { ::operator delete(p); }
};

template <class T>
using RawArray = std::unique_ptr<T[], RawDeleter>;

// Storage for count elements of a trivial type, left unset; nullptr when the
// byte count does not fit the address space or memory runs out. Unlike an
// array new, this never throws, whatever the count.
template <class T>
RawArray<T> allocate_array(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return nullptr;
    return RawArray<T>(static_cast<T*>(::operator new(count * sizeof(T), std::nothrow)));
}

}  // namespace tamrik::detail
