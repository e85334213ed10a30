/*
 * Looks after the standard streams from start to exit. hold_standard_streams fills closed
 * descriptors before any file is opened, and finish_standard_output flushes at the end and settles
 * the exit status. A shared atomic flag lets only the first output failure be printed, even from
 * several threads.
 */
#include <atomic>
#include <cerrno>
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#endif

#include "commands.h"

namespace tamrik_cli {
namespace {

// A failed write of standard output is reported once.
std::atomic<bool> output_failure_reported{false};

}  // namespace

void use_binary_mode(std::FILE* stream) {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

void hold_standard_streams() {
#if !defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd) {
        // The filler is opened the wrong way round, so using a closed stream still fails instead
        // of seeming to work.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number: this one.
        (void)::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    }
#endif
}

int flush_standard_output() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    // ferror may recall an earlier failure whose errno is gone; EIO then keeps the result nonzero.
    return errno != 0 ? errno : EIO;
}

int standard_output_failure(const std::string& reason) {
    if (!output_failure_reported.exchange(true)) failure(standard_output_name, reason);
    return exit_failed;
}

int finish_standard_output(int status) {
    const int error = flush_standard_output();
    if (error == 0) return status;
    standard_output_failure(std::string(tamrik::describe(tamrik::Status::write_failed)) + ": " +
                            system_error_text(error));
    return status == exit_ok ? exit_failed : status;
}

}  // namespace tamrik_cli
