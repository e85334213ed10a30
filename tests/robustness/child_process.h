#pragma once

// Runs a piece of a test in a forked child, so that its peak memory can be
// measured on its own and a crash or a stray exit cannot take the test
// program with it.

#include <cstddef>
#include <functional>
#include <string>

namespace tamrik_test {

struct ChildRun {
    bool exited_normally = false;  // _exit(0) after the body returned
    std::string failure;           // what the body reported; empty when it held
    long peak_kib = 0;             // peak resident memory beyond an idle child's
    double milliseconds = 0;       // the body's wall-clock time
};

// body returns an empty string when everything held, else what did not.
// The child ends with _exit, so nothing of the parent runs twice.
ChildRun run_in_child(const std::function<std::string()>& body);

// Limits the process's address space to what it uses now plus room bytes
// (RLIMIT_AS), for a child that must run out of memory; false when the
// limit cannot be set.
bool limit_address_space(std::size_t room);

// The sanitizers reserve terabytes of shadow memory, which no address-space
// limit leaves room for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

}  // namespace tamrik_test
