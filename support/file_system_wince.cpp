// The file system of Windows CE. Its C library opens files by narrow names
// (the ANSI code page) and wide ones and sets no errno; CE has no POSIX
// calls and no rename that replaces a file (DeleteAndRenameFile works in
// the RAM object store only, not on a storage card).

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/allocation.h"
#include "support/coredll.h"
#include "support/file_system.h"

namespace tamrik::detail {

std::FILE* open_for_writing(const char* name) { return std::fopen(name, "wb"); }

// A file cannot be replaced unseen here; the caller may write in place
// (Replace::direct).
FileWrite write_atomically(const char*, FileContents, void*) {
    return FileWrite{Status::unsupported, 0, "Windows CE cannot replace a file atomically"};
}

bool reserve_space(std::FILE*, std::uint64_t) { return false; }

void release_unused_space(std::FILE*) {}

// CE's stream library opens no folder.
bool is_folder(std::FILE*) { return false; }

bool names_folder(const char* name) {
    const int length = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0) return false;
    RawArray<char16_t> wide = allocate_array<char16_t>(static_cast<std::size_t>(length));
    if (!wide || MultiByteToWideChar(CP_ACP, 0, name, -1, wide.get(), length) != length) return false;
    const DWORD attributes = GetFileAttributesW(wide.get());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace tamrik::detail
