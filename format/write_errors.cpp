/*
 * Maps the errno value of a failed write to a short fixed phrase, held in static storage, so the
 * caller never frees it.
 */
#include "format/write_errors.h"

#include <cerrno>

namespace tamrik::detail {

const char* write_error_detail(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "not writable";
        case EISDIR: return "is a folder";
        case ENOSPC: return "no space left on the device";
#ifdef EDQUOT
        // Guarded because not every platform defines EDQUOT.
        case EDQUOT: return "the disk quota is used up";
#endif
        case EFBIG: return "larger than the file size limit";
        case EROFS: return "the file system is read-only";
        case ENOENT: return "the folder does not exist";
        case ENOTDIR: return "a folder of the path is a file";
        case ELOOP: return "too many symbolic links";
        case ENAMETOOLONG: return "the name is too long";
        case EIO: return "input/output error";
        // Empty rather than null, so the result can be used as a string without a check.
        default: return "";
    }
}

}  // namespace tamrik::detail
