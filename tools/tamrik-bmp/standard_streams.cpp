/*
 * Switches off newline translation on a C stream on Windows; elsewhere does nothing.
 */
#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "commands.h"

namespace tamrik_cli {

void use_binary_mode(std::FILE* stream) {
#if defined(_WIN32)
    _setmode(_fileno(stream), _O_BINARY);
#else
    (void)stream;
#endif
}

}  // namespace tamrik_cli
