// tamrik-bmp: inspects and converts BMP files through the library's public
// interface.

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "tamrik/version.h"

namespace {

int run(const std::vector<std::string>& args) {
    using namespace tamrik_cli;
    CommandLine line;
    const std::string error = parse_command_line(args, line);
    // On an error the half-filled line is dropped; nothing has been read or written yet.
    if (!error.empty()) return usage_error(error);
    switch (line.command) {
        case CommandLine::Command::help: std::fputs(usage_text().c_str(), stdout); break;
        case CommandLine::Command::version: std::printf("tamrik-bmp %s\n", tamrik::version()); break;
        case CommandLine::Command::info: return info(line.info);
        case CommandLine::Command::convert: return convert(line.convert);
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before run opens anything, so that no input or output file can land on descriptor 0, 1
    // or 2.
    tamrik_cli::hold_standard_streams();
    // Output may still be buffered when run returns, so a write that fails only at the last flush
    // can still turn success into failure.
    return tamrik_cli::finish_standard_output(run(std::vector<std::string>(argv + 1, argv + argc)));
}
