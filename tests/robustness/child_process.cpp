// Parts of a test run in a forked child process.

#include "child_process.h"

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

namespace tamrik_test {
namespace {

// Forks a child for a test body and brings its outcome back through a pipe: first the raw bytes of
// a double, the elapsed milliseconds, then the failure text up to end of file. The exit status and
// peak memory come from wait4. The public entry runs an idle child before the real one and
// subtracts its peak.
struct Raw {
    bool exited_normally;
    std::string failure;
    long max_rss_kib;
    double milliseconds;
};

// write may take fewer bytes than asked, so the rest is offered again; an error ends the attempt
// silently.
void write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n <= 0) return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

Raw fork_and_run(const std::function<std::string()>& body) {
    Raw raw{false, "", 0, 0};
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        raw.failure = "pipe failed";
        return raw;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        raw.failure = "fork failed";
        return raw;
    }
    if (pid == 0) {
        close(pipe_fds[0]);
        const auto start = std::chrono::steady_clock::now();
        const std::string failure = body();
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        const double ms = elapsed.count();
        write_all(pipe_fds[1], &ms, sizeof ms);
        write_all(pipe_fds[1], failure.data(), failure.size());
        close(pipe_fds[1]);
        // Status 0 even when the body reported a failure: that travels as text, and the status
        // only tells that the body returned.
        _exit(0);
    }
    // The parent's copy of the write end must go before the loop below, or read would never see
    // end of file.
    close(pipe_fds[1]);
    std::string message;
    char chunk[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) message.append(chunk, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    rusage usage{};
    // Waiting comes after the pipe is drained, since a child with a message larger than the pipe
    // holds would block in write. wait4 gives the usage of this child alone.
    if (wait4(pid, &status, 0, &usage) != pid) {
        raw.failure = "wait4 failed";
        return raw;
    }
    // The duration must have arrived too: a body that calls exit(0) itself sends nothing and
    // counts as not normal.
    raw.exited_normally = WIFEXITED(status) && WEXITSTATUS(status) == 0 && message.size() >= sizeof(double);
    if (message.size() >= sizeof(double)) {
        std::memcpy(&raw.milliseconds, message.data(), sizeof(double));
        raw.failure = message.substr(sizeof(double));
    } else {
        raw.failure = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    raw.max_rss_kib = usage.ru_maxrss;
    return raw;
}

}  // namespace

ChildRun run_in_child(const std::function<std::string()>& body) {
    // A child's peak starts at what it shares with the parent at the fork;
    // an idle child measured the same way gives that baseline.
    const Raw idle = fork_and_run([] { return std::string(); });
    const Raw run = fork_and_run(body);
    ChildRun result;
    result.exited_normally = run.exited_normally;
    result.failure = run.failure;
    result.peak_kib = run.max_rss_kib - idle.max_rss_kib;
    result.milliseconds = run.milliseconds;
    return result;
}

namespace {

// The process's address space now, from /proc/self/statm (pages).
rlim_t address_space_bytes() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    return static_cast<rlim_t>(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)));
}

}  // namespace

bool limit_address_space(std::size_t room) {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) return false;
    // Only the soft limit moves; setrlimit refuses a value above the hard limit, which gives
    // false.
    limit.rlim_cur = address_space_bytes() + static_cast<rlim_t>(room);
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace tamrik_test
