// tamrik-bmp's command line: every option in one table, which the parser
// and the help text both read, so that an option is added with one row.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "commands.h"
#include "tamrik/bmp_io.h"

namespace tamrik_cli {
namespace {

using Values = std::vector<std::string>;

// Which commands take an option.
enum : unsigned { for_info = 1, for_convert = 2, for_both = for_info | for_convert };

// One row of the table. The parser passes apply exactly as many values as the spelling names, so
// the functions below index values without checking its size.
struct Option {
    // The names, then the names of the values it takes, as the help shows
    // them: "--depth N", "--grey, --gray", "-j, --jobs N".
    const char* spelling;
    // A set of the bits above: the parser tests for the command's bit, while the help compares the
    // whole set.
    unsigned commands;
    // The help text; a '\n' continues it on a line of its own.
    const char* help;
    // Takes the option's values into the command line: "" or a usage
    // error's text.
    std::string (*apply)(CommandLine& line, const Values& values);
};

// A whole decimal number from min to max.
bool parse_number(const std::string& text, std::int32_t min, std::int32_t max, std::int32_t& value) {
    // strtoll would stop at once on an empty text and leave end at its terminator, which the test
    // below would take for a valid 0.
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // An overflow shows in errno and trailing characters, as in "8x", in end. On any failure value
    // keeps what it had.
    if (errno != 0 || *end != '\0' || n < min || n > max) return false;
    value = static_cast<std::int32_t>(n);
    return true;
}

// A count of pixels: digits alone (strtoull would take "-1" too); 0 and
// "none" for no limit.
bool parse_pixel_limit(const std::string& text, std::uint64_t& limit) {
    if (text == "none") {
        // The largest value stands for no limit, so a reader of the limit needs no separate flag.
        limit = std::numeric_limits<std::uint64_t>::max();
        return true;
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
    // 18446744073709551616, one past the largest 64-bit value, sets errno and is refused rather
    // than clamped to "no limit".
    if (errno != 0) return false;
    limit = n == 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(n);
    return true;
}

// More inputs at a time than this gain nothing on any machine.
constexpr std::int32_t max_jobs = 1024;

bool is_valid_depth(std::int32_t d) { return d == 1 || d == 4 || d == 8 || d == 16 || d == 24 || d == 32; }

// The order of the rows is the order of the help within each of its groups. The functions only
// record what was asked; conflicts between options wait for finish_info and finish_convert.
const Option options[] = {
    {"--json", for_info, "one JSON object a file, one a line, instead",
     [](CommandLine& line, const Values&) {
         line.info.json = true;
         return std::string();
     }},
    {"--brief, -s", for_info, "one line a file instead: its name, size, depth,\ncompression, header and status",
     [](CommandLine& line, const Values&) {
         line.info.brief = true;
         return std::string();
     }},
    {"--depth N", for_convert,
     "write at N bits: 1, 4, 8, 16, 24 or 32 (default: the\ninput's); 1, 4 and 8 take the standard colours",
     [](CommandLine& line, const Values& values) {
         std::int32_t& depth = line.convert.depth;
         // The range starts at 1 because finish_convert takes a depth of 0 to mean that none was
         // given. A number such as 7 passes the range but fails the list; it has been stored by
         // then, but the error ends the parse.
         if (!parse_number(values[0], 1, 32, depth) || !is_valid_depth(depth))
             return "--depth takes 1, 4, 8, 16, 24 or 32, not " + values[0];
         return std::string();
     }},
    {"--rescale MODE SIZE", for_convert,
     "resize bilinearly: P percent, W width, H height,\nF fit the longer side to SIZE",
     [](CommandLine& line, const Values& values) {
         const std::string& mode = values[0];
         // The size is tested first: for an empty mode, mode[0] is the null character, which
         // strchr would find at the end of the list.
         if (mode.size() != 1 || std::strchr("PWHFpwhf", mode[0]) == nullptr)
             return "--rescale mode is P, W, H or F, not " + mode;
         // The letter is kept as typed, so whoever reads rescale_mode has to accept both cases.
         line.convert.rescale_mode = mode[0];
         if (!parse_number(values[1], 1, std::numeric_limits<std::int32_t>::max(), line.convert.rescale_size))
             return "--rescale size is a whole number from 1, not " + values[1];
         return std::string();
     }},
    {"--grey, --gray", for_convert,
     "every pixel becomes its luma (opaque); at 1, 4 and\n8 bits the colour table becomes an even grey ramp",
     [](CommandLine& line, const Values&) {
         line.convert.grey = true;
         return std::string();
     }},
    {"--keep-alpha", for_convert,
     "32 bits with a header that declares the alpha channel\n(the input's alpha, or opaque); implies --depth 32",
     [](CommandLine& line, const Values&) {
         line.convert.keep_alpha = true;
         return std::string();
     }},
    {"--out-dir DIR", for_convert,
     "one output for each INPUT in the folder DIR, under its\nfile name (.bmp added unless it ends in .bmp or .dib)",
     [](CommandLine& line, const Values& values) {
         // An empty out_dir means that the option was not given, so "--out-dir=" has to be refused
         // here.
         if (values[0].empty()) return std::string("--out-dir needs a folder");
         line.convert.out_dir = values[0];
         return std::string();
     }},
    {"--mkdir", for_convert,
     "make DIR, and the folders above it, where it is missing\n(without it a missing DIR is a usage error)",
     [](CommandLine& line, const Values&) {
         line.convert.mkdir = true;
         return std::string();
     }},
    {"-j, --jobs N", for_convert, "convert N inputs at a time (0: one per processor)",
     [](CommandLine& line, const Values& values) {
         std::int32_t jobs = 0;
         if (!parse_number(values[0], 0, max_jobs, jobs))
             return "-j takes a number of inputs at a time from 0 to " + std::to_string(max_jobs) + ", not " +
                    values[0];
         line.convert.jobs = jobs;
         return std::string();
     }},
    {"--force", for_convert, "write an OUTPUT whose name does not end in .bmp or .dib",
     [](CommandLine& line, const Values&) {
         line.convert.force = true;
         return std::string();
     }},
    {"--strict", for_both,
     "read by the strict rules (uncompressed bottom-up files\nof 1, 4, 8, 16, 24 and 32 bits); by default every BMP\n"
     "variant the library decodes is read",
     [](CommandLine& line, const Values&) {
         // The functions are not told which command is running, so an option of both commands
         // fills in both requests.
         line.info.strict = line.convert.strict = true;
         return std::string();
     }},
    {"--pixel-limit N", for_both, "read images of up to N pixels (default: @limit@);\n0 or none: no limit",
     [](CommandLine& line, const Values& values) {
         // Parsed into the info request and then copied, so that both requests hold the same
         // limit.
         if (!parse_pixel_limit(values[0], line.info.pixel_limit))
             return "--pixel-limit takes a number of pixels, 0 or none, not " + values[0];
         line.convert.pixel_limit = line.info.pixel_limit;
         return std::string();
     }},
    {"--help, -h", for_both, "show this text",
     [](CommandLine& line, const Values&) {
         // Replaces the command already chosen; parse_command_line sees this and stops, so
         // "convert --help" needs no files.
         line.command = CommandLine::Command::help;
         return std::string();
     }},
};

// An option's spelling taken apart: its names and the names of its values.
struct Spelling {
    std::vector<std::string> names, values;
};

// Splits the spelling at single spaces: a word that starts with '-' is a name, any other a value.
// "-j, --jobs N" gives the names "-j" and "--jobs" and the value "N". Two spaces in a row would
// produce an empty word that counts as a value, so a row must not have them.
Spelling spelling_of(const Option& option) {
    Spelling spelling;
    const std::string text = option.spelling;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        // After the last word this is one past the size, which ends the loop.
        at = end + 1;
        if (word[0] != '-') {
            spelling.values.push_back(word);
            continue;
        }
        if (word.back() == ',') word.pop_back();
        spelling.names.push_back(word);
    }
    return spelling;
}

// Names must match in full, so "--dep" does not find --depth. The pointer leads into the static
// table and stays valid.
const Option* find_option(const std::string& name) {
    for (const Option& option : options)
        for (const std::string& known : spelling_of(option).names)
            if (known == name) return &option;
    return nullptr;
}

// "--depth N    write at ..." under the command's text, the help's lines
// under one another.
void add_help(std::string& text, const Option& option) {
    constexpr std::size_t column = 22;
    std::string line = std::string("  ") + option.spelling;
    // "  --depth N" has 11 characters and gets 11 spaces. A spelling that reaches column 22 has
    // its help start on the next line instead, so the texts still line up.
    line +=
        line.size() < column ? std::string(column - line.size(), ' ') : std::string("\n") + std::string(column, ' ');
    for (const char* c = option.help; *c != '\0'; ++c) {
        line += *c;
        if (*c == '\n') line += std::string(column, ' ');
    }
    const std::string limit_mark = "@limit@";
    const std::size_t mark = line.find(limit_mark);
    // The default is asked of the library when the help is built, so the text cannot disagree with
    // it.
    if (mark != std::string::npos) line.replace(mark, limit_mark.size(), std::to_string(tamrik::read_pixel_limit()));
    text += line + "\n";
}

void add_options(std::string& text, unsigned commands) {
    // An exact comparison, not a bit test: an option of both commands appears once, in the shared
    // group, and not under each command as well.
    for (const Option& option : options)
        if (option.commands == commands) add_help(text, option);
}

// The checks of a whole request, once every option is in.
std::string finish_info(CommandLine& line, const Values& files) {
    if (files.empty()) return "info needs at least one file";
    if (line.info.json && line.info.brief) return "info takes --json or --brief, not both";
    line.info.files = files;
    return "";
}

std::string finish_convert(CommandLine& line, const Values& files) {
    ConvertRequest& request = line.convert;
    // Checked after all options are in, so the order of --keep-alpha and --depth does not matter.
    // Alone, --keep-alpha turns depth 0 into 32; with --depth 8 it is an error.
    if (request.keep_alpha) {
        if (request.depth != 0 && request.depth != 32)
            return "--keep-alpha writes 32 bits, not --depth " + std::to_string(request.depth);
        request.depth = 32;
    }
    if (request.out_dir.empty()) {
        if (request.mkdir) return "--mkdir goes with --out-dir";
        // Without a folder the second file is the output, so three names are refused rather than
        // taken as two inputs.
        if (files.size() != 2) return "convert needs an input and an output file, or --out-dir";
        request.inputs = {files[0]};
        request.output = files[1];
    } else {
        if (files.empty()) return "convert --out-dir needs at least one input";
        // With a folder every name is an input, and output stays unset; plan_outputs derives the
        // names.
        request.inputs = files;
    }
    return "";
}

}  // namespace

std::string usage_text() {
    std::string text =
        "usage: tamrik-bmp info [OPTIONS] FILE...\n"
        "       tamrik-bmp convert [OPTIONS] INPUT OUTPUT\n"
        "       tamrik-bmp convert [OPTIONS] --out-dir DIR [-j N] INPUT...\n"
        "       tamrik-bmp --help | --version\n"
        "A FILE, INPUT or OUTPUT of - is standard input or output.\n"
        "info     reads each FILE once and prints whether the reader read it, the\n"
        "         file's header fields (an OS/2 header's under their own names) and\n"
        "         the size and depth the reader gives.\n";
    add_options(text, for_info);
    text +=
        "convert  reads INPUT and writes it as a BMP file to OUTPUT. A new OUTPUT,\n"
        "         or a regular file of one name, is written beside it and renamed\n"
        "         over it (a symbolic link: over the file it leads to), so a failed\n"
        "         write leaves OUTPUT as it was and keeps its mode and owner; a\n"
        "         device, FIFO or file with several names is written in place.\n";
    add_options(text, for_convert);
    text += "info and convert:\n";
    add_options(text, for_both);
    text +=
        "A long option's value may also follow an =, as in --depth=8, and a short\n"
        "one's its letter, as in -j4.\n"
        "Exit status: 0 when every file was read (and written), 1 when one could\n"
        "not be (the reason on stderr, once), 2 on a usage error.\n";
    return text;
}

// Returns "" when line is ready to run, else the text of the usage error, with line possibly half
// filled. The command must come first: "--json info" is an unknown command. A repeated option is
// applied again, so the last --depth wins.
std::string parse_command_line(const std::vector<std::string>& args, CommandLine& line) {
    using Command = CommandLine::Command;
    if (args.empty()) return "no command given";
    const std::string& command = args[0];
    unsigned takes = 0;
    if (command == "--help" || command == "-h") {
        line.command = Command::help;
        return "";
    }
    if (command == "--version") {
        line.command = Command::version;
        return "";
    }
    if (command == "info") {
        line.command = Command::info;
        takes = for_info;
    } else if (command == "convert") {
        line.command = Command::convert;
        takes = for_convert;
    } else {
        return "unknown command " + command;
    }

    Values files;
    bool options_done = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // A lone "-" is too short to be an option and so counts as a file, which lets it stand for
        // a standard stream. Files and options may be mixed in any order.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // --name=VALUE and -xVALUE carry their first value.
        std::string name = arg;
        Values values;
        const bool long_name = arg[1] == '-';
        // Only the first = splits, so a value may contain others. In a short option it belongs to
        // the value: "-j=4" passes "=4", which is refused.
        const std::size_t equals = long_name ? arg.find('=') : std::string::npos;
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            values.push_back(arg.substr(equals + 1));
        } else if (!long_name && arg.size() > 2) {
            name = arg.substr(0, 2);
            values.push_back(arg.substr(2));
        }
        const Option* option = find_option(name);
        if (option == nullptr) return "unknown option " + name;
        // The option exists but belongs to the other command, as with "info --depth 8".
        if ((option->commands & takes) == 0) return name.append(" is not an option of ").append(command);
        const Spelling spelling = spelling_of(*option);
        // Catches "--json=1" and also "-sx", since short options cannot be run together.
        if (spelling.values.empty() && !values.empty()) return name + " takes no value";
        // Takes what the argument itself did not carry: "--rescale=P 50" has P already and fetches
        // 50. The next argument is taken even if it starts with '-', and moving k keeps the outer
        // loop from seeing it again.
        while (values.size() < spelling.values.size()) {
            if (++k == args.size()) {
                std::string needed = name + " needs";
                for (const std::string& value : spelling.values) needed.append(" ").append(value);
                return needed;
            }
            values.push_back(args[k]);
        }
        std::string error = option->apply(line, values);
        if (!error.empty()) return error;
        // Later arguments are not looked at, but an error in an earlier one has already been
        // returned.
        if (line.command == Command::help) return "";
    }
    // Help and version have returned by now, so a command other than info is convert.
    return line.command == Command::info ? finish_info(line, files) : finish_convert(line, files);
}

}  // namespace tamrik_cli
