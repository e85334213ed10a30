#pragma once

// The commands of tamrik-bmp. Each returns the program's exit status:
// 0 done, 1 a file could not be read or written (the reason on stderr),
// 2 a usage error.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tamrik/bmp_io.h"

namespace tamrik_cli {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

// The file name that stands for standard input or output.
constexpr const char* standard_stream_name = "-";

// Reports a usage error on stderr, with where the usage is to be found;
// returns exit_usage.
int usage_error(const std::string& message);
// The help text (tamrik-bmp --help), made from the table of options.
std::string usage_text();
// Reports that something failed, "tamrik-bmp: what: reason", on stderr;
// returns exit_failed.
int failure(const std::string& what, const std::string& reason);
// The status's text, with the reader's detail in brackets where it gave one
// (a strict refusal's advice in the program's own terms).
std::string read_reason(tamrik::Status status, const tamrik::ReadInfo& read);
// The status's text, then the writer's detail where it names the cause,
// else the system's text for its error: "cannot open the file: not
// writable", "write failed: Input/output error".
std::string write_reason(tamrik::Status status, const tamrik::WriteInfo& written);
// The system's text for an errno value, safe on the conversions' threads.
using tamrik::system_error_text;

// An input's bytes, read once: a file, or standard input for "-", as far
// as a read with these options can use them (tamrik::read_bmp_bytes), so an
// endless stream ends too.
struct InputBytes {
    std::vector<std::uint8_t> bytes;
    // Empty when the bytes were read; else why not, e.g. "cannot open the
    // file: No such file or directory".
    std::string failure;
};
InputBytes read_input(const std::string& name, const tamrik::ReadOptions& options);

// Standard input and output carry bytes unchanged (Windows translates
// line ends in text mode).
void use_binary_mode(std::FILE* stream);
// A standard stream that the program was started without is opened on the
// null device the other way round: its use fails as on the closed stream,
// and no file the program opens takes its place (where a message for
// stderr would land in a picture).
void hold_standard_streams();
// The name of standard output in messages.
constexpr const char* standard_output_name = "standard output";
// Flushes standard output: 0, or the errno value of its failed write.
int flush_standard_output();
// Reports a failed write of standard output, once however often it is
// called: "tamrik-bmp: standard output: reason". Returns exit_failed.
int standard_output_failure(const std::string& reason);
// The program's exit status: status, or exit_failed where standard output
// was not all written (reported here unless it was already).
int finish_standard_output(int status);

// A JSON string literal of text, quoted and escaped; a byte that is not
// part of valid UTF-8 (a file name's) becomes U+FFFD, so every line parses.
std::string json_string(const std::string& text);

struct InfoRequest {
    std::vector<std::string> files;
    bool strict = false;
    bool json = false;
    bool brief = false;             // one line a file
    std::uint64_t pixel_limit = 0;  // as ReadOptions::pixel_limit takes it
};

struct ConvertRequest {
    std::vector<std::string> inputs;
    std::string output;      // the output of a single input, without out_dir
    std::string out_dir;     // one output per input in this folder
    int jobs = 1;            // inputs converted at a time, as tamrik::thread_count takes it
    std::int32_t depth = 0;  // 0: the input's depth
    char rescale_mode = 0;   // 0: no rescale
    std::int32_t rescale_size = 0;
    bool grey = false;
    bool strict = false;
    bool keep_alpha = false;
    bool force = false;             // an output name need not end in .bmp or .dib
    bool mkdir = false;             // out_dir is made where it is missing
    std::uint64_t pixel_limit = 0;  // as ReadOptions::pixel_limit takes it
};

// How the commands read: every variant (or the strict rules), and files
// cut short as far as they go.
tamrik::ReadOptions read_options(bool strict, std::uint64_t pixel_limit = 0);

int info(const InfoRequest& request);
int convert(const ConvertRequest& request);

// One output per input of a request: (input, output) pairs, or the text of
// a usage error in `error`.
struct ConvertJob {
    std::string input, output;
};
std::vector<ConvertJob> plan_outputs(const ConvertRequest& request, std::string& error);
// The --out-dir folder, there or made with --mkdir: exit_ok, else the exit
// status of the error reported.
int prepare_out_dir(const ConvertRequest& request);

// The command line as a command's request, from the table of options.
struct CommandLine {
    enum class Command { help, version, info, convert } command = Command::help;
    InfoRequest info;
    ConvertRequest convert;
};
// The arguments after the program's name; "" or a usage error's text.
std::string parse_command_line(const std::vector<std::string>& args, CommandLine& line);

}  // namespace tamrik_cli
