#pragma once

namespace tamrik::detail {

// Runs f and tells whether it completed: an exception from inside it (a
// container's bad_alloc, a thread's system_error) becomes false and goes no
// further. Builds without exceptions (the ARM Windows DLLs) just run f.
template <class F>
bool completes(F&& f) noexcept {
#if defined(__cpp_exceptions)
    try {
        f();
        return true;
    } catch (...) {
        return false;
    }
#else
    f();
    return true;
#endif
}

}  // namespace tamrik::detail
