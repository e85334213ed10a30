/*
 * Gives callers the library's version text, taken from a macro.
 */
#include "tamrik/version.h"

namespace tamrik {

const char* version() noexcept { return TAMRIK_BMP_VERSION_STRING; }

}  // namespace tamrik
