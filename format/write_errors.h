#pragma once

// The causes of a failed write that a caller can act on, as the static
// texts of WriteInfo::detail.

namespace tamrik::detail {

// "no space left on the device" for ENOSPC and the like; "" for an errno
// value whose cause is left to WriteInfo::system_error.
const char* write_error_detail(int error);

}  // namespace tamrik::detail
