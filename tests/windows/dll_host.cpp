// dll_host: loads TamrikBMPVector.dll the way a Windows host application
// does and checks what such a host relies on.
//
//   dll_host --module DLL --source SOURCE_DIR --out DIR
//       the export by name and by ordinal 1, point files converted through
//       both (each input and its picture are left in DIR as NAME.pts and
//       NAME.bmp, for comparison with the Linux module), the bundled example
//       against its committed picture, paths in and outside the ANSI code
//       page (none may lead out of its folder), the calls that must write
//       nothing, and in the 32-bit build the calling convention from a
//       stack aligned to 4 bytes;
//   dll_host --version-info DLL
//       the version resource, read as data (so a 32-bit DLL too).
//
// Prints one line per check; exits 0 when every check passed, 1 otherwise.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "module_version.h"
#include "tamrik/vec2bmp.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int failures = 0;
int checks = 0;

void check(bool ok, const std::string& what) {
    ++checks;
    if (!ok) ++failures;
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
}

std::string narrow(const std::wstring& wide) {
    std::string out;
    for (wchar_t c : wide) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool read_file(const std::wstring& path, Bytes& out) {
    out.clear();
    std::FILE* f = _wfopen(path.c_str(), L"rb");
    if (f == nullptr) return false;
    std::uint8_t chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const std::wstring& path, const Bytes& bytes) {
    std::FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// ---------------------------------------------------------------------------
// Point files

struct PointCase {
    const char* name;
    Bytes points;
};

// Every (x, y) from (0, 0) to (255, 255): each clamp of the canvas.
Bytes every_point() {
    Bytes out{0, 0, 0, 0};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            out.push_back(static_cast<std::uint8_t>(x));
            out.push_back(static_cast<std::uint8_t>(y));
        }
    return out;
}

// A fixed pseudo-random trace, odd in length (a partial final record).
Bytes scattered() {
    Bytes out{0x12, 0x34, 0x56, 0x78};
    std::uint32_t state = 12345;
    for (int k = 0; k < 3001; ++k) {
        state = state * 1103515245u + 12345u;
        out.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    return out;
}

std::vector<PointCase> point_cases() {
    return {
        {"empty", {}},
        {"one_byte", {7}},
        {"three_bytes", {7, 8, 9}},
        {"header_only", {1, 2, 10, 20}},
        {"one_record", {1, 2, 3, 4, 10, 20}},
        {"odd_tail", {1, 2, 3, 4, 10, 20, 50}},
        {"origin", {0, 0, 0, 0, 0, 0}},
        {"far_corner", {0, 0, 0, 0, 255, 255}},
        {"right_edge", {0, 0, 0, 0, 200, 5}},
        {"last_whole_square", {0, 0, 0, 0, 1, 126, 120, 127}},
        {"every_point", every_point()},
        {"scattered", scattered()},
    };
}

struct Module {
    HMODULE handle = nullptr;
    vec2bmp_function by_name = nullptr;
    vec2bmp_function by_ordinal = nullptr;
};

vec2bmp_function as_function(FARPROC proc) {
    vec2bmp_function f;
    static_assert(sizeof f == sizeof proc, "procedure pointers differ in size");
    std::memcpy(&f, &proc, sizeof f);
    return f;
}

void check_exports(Module& module) {
    const FARPROC named = GetProcAddress(module.handle, "VEC2BMP");
    const FARPROC numbered = GetProcAddress(module.handle, MAKEINTRESOURCEA(1));
    check(named != nullptr, "GetProcAddress finds VEC2BMP by name");
    check(numbered != nullptr, "GetProcAddress finds ordinal 1");
    check(named == numbered, "ordinal 1 is VEC2BMP");
    check(GetProcAddress(module.handle, MAKEINTRESOURCEA(2)) == nullptr, "there is no ordinal 2");
    check(GetProcAddress(module.handle, "VEC2BMP@8") == nullptr && GetProcAddress(module.handle, "_VEC2BMP@8") == nullptr,
          "no decorated name is exported");
    module.by_name = as_function(named);
    module.by_ordinal = as_function(numbered);
}

// Converts through one entry point; true when it returned 999.
bool convert(vec2bmp_function f, const std::wstring& in, const std::wstring& out) {
    return f(in.c_str(), out.c_str()) == 999;
}

void check_point_cases(const Module& module, const std::wstring& out_dir) {
    for (const PointCase& c : point_cases()) {
        const std::wstring base = out_dir + L"\\" + std::wstring(c.name, c.name + std::strlen(c.name));
        const std::wstring pts = base + L".pts", bmp = base + L".bmp", again = base + L".ordinal.bmp";
        if (!write_file(pts, c.points)) {
            check(false, std::string("cannot write ") + c.name + ".pts");
            continue;
        }
        const bool returned = convert(module.by_name, pts, bmp) && convert(module.by_ordinal, pts, again);
        Bytes first, second;
        const bool written = read_file(bmp, first) && read_file(again, second);
        check(returned && written && first.size() == 8222 && first == second,
              std::string(c.name) + ": 999, 8222 bytes, the same through name and ordinal");
        DeleteFileW(again.c_str());
    }
}

void check_example(const Module& module, const std::wstring& source_dir, const std::wstring& out_dir) {
    const std::wstring out = out_dir + L"\\signature-example.bmp";
    Bytes written, expected;
    const bool returned = convert(module.by_name, source_dir + L"\\examples\\signature.pts", out);
    check(returned && read_file(out, written) && read_file(source_dir + L"\\examples\\signature.bmp", expected) &&
              written == expected,
          "examples/signature.pts gives the committed examples/signature.bmp");
}

bool representable_in_ansi(const std::wstring& text) {
    if (GetACP() == CP_UTF8) return true;
    BOOL used_default = FALSE;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &used_default);
    return n > 0 && !used_default;
}

std::set<std::wstring> folder_entries(const std::wstring& dir) {
    std::set<std::wstring> entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") entries.insert(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return entries;
}

// A name that the ANSI code page spells exactly is opened by that narrow
// name; any other by its wide name. Either way the file is found and
// created under the wide name the host gave.
void check_paths(const Module& module, const std::wstring& out_dir) {
    std::printf("ANSI code page: %u\n", GetACP());
    const std::wstring dir = out_dir + L"\\paths";
    CreateDirectoryW(dir.c_str(), nullptr);
    const Bytes points{0, 0, 0, 0, 10, 20, 30, 40};
    const std::wstring ascii_in = dir + L"\\plain.pts", ascii_out = dir + L"\\plain.bmp";
    Bytes reference, white;
    check(write_file(ascii_in, points) && convert(module.by_name, ascii_in, ascii_out) && read_file(ascii_out, reference) &&
              read_file(out_dir + L"\\empty.bmp", white) && reference.size() == 8222 && reference != white,
          "ASCII paths");
    std::set<std::wstring> expected_entries = {L"plain.pts", L"plain.bmp", L"inner"};

    const std::wstring latin = L"\u00E9t\u00E9 \u00FC\u00DF\u00E6";     // "ete uss ae" with accents
    const std::wstring chinese = L"\u4E2D\u6587\u540D";                   // "Chinese name"
    const std::wstring cyrillic = L"\u0436\u0443\u043A \u0418\u043C\u044F";  // "zhuk Imya"
    // Best fit would spell this "ac", which is another file's name.
    const std::wstring best_fit_twin = L"\u0101\u0107";  // a with a macron, c with an acute
    const struct {
        const char* what;
        std::wstring name;
    } names[] = {{"Latin-1 letters", latin},
                 {"Chinese letters", chinese},
                 {"Cyrillic letters", cyrillic},
                 {"letters that best fit would turn into others", best_fit_twin}};
    for (const auto& n : names) {
        const std::wstring in = dir + L"\\" + n.name + L".pts", out = dir + L"\\" + n.name + L".bmp";
        if (!write_file(in, points)) {
            check(false, std::string("cannot create the point file named with ") + n.what);
            continue;
        }
        expected_entries.insert(n.name + L".pts");
        expected_entries.insert(n.name + L".bmp");
        const bool returned = convert(module.by_name, in, out);
        Bytes written;
        check(returned && read_file(out, written) && written == reference,
              std::string(n.what) + (representable_in_ansi(n.name) ? " (in the code page)" : " (not in the code page)") +
                  ": read and written under their wide names");
    }

    // FULLWIDTH REVERSE SOLIDUS best-fits to '\\': "..\uFF3C..\uFF3C" would
    // climb out of inner and out of paths. The name stays one name in inner.
    const std::wstring inner = dir + L"\\inner";
    CreateDirectoryW(inner.c_str(), nullptr);
    const std::wstring climbing = L"..\uFF3C..\uFF3C";
    const std::set<std::wstring> outside_before = folder_entries(out_dir);
    Bytes written;
    check(convert(module.by_name, inner + L"\\" + climbing + L"paths\uFF3Cplain.pts", inner + L"\\" + climbing + L"escape.bmp") &&
              read_file(inner + L"\\" + climbing + L"escape.bmp", written) && written == white,
          "U+FF3C and dots: nothing read from outside the folder, the picture written inside it under its wide name");
    check(folder_entries(inner) == std::set<std::wstring>{climbing + L"escape.bmp"} &&
              folder_entries(out_dir) == outside_before,
          "U+FF3C and dots: nothing written outside the folder");

    // A name converted some other way (UTF-8, say) would leave a file under a
    // garbled name.
    check(folder_entries(dir) == expected_entries, "no file under any other name");
}

void check_calls_without_output(const Module& module, const std::wstring& out_dir) {
    const std::wstring in = out_dir + L"\\origin.pts";
    const std::wstring missing_folder = out_dir + L"\\no\\such\\folder";
    check(module.by_name(nullptr, nullptr) == 999, "null paths: 999");
    check(module.by_name(in.c_str(), nullptr) == 999, "null output path: 999");
    check(convert(module.by_name, in, missing_folder + L"\\out.bmp") && !exists(out_dir + L"\\no"),
          "output in a missing folder: 999, nothing created");
    check(convert(module.by_name, in, out_dir) && exists(out_dir), "a folder as the output: 999");

    Bytes white, written;
    const std::wstring out = out_dir + L"\\from-missing.bmp";
    check(write_file(out, {1, 2, 3}) && convert(module.by_name, out_dir + L"\\missing.pts", out) &&
              read_file(out, written) && read_file(out_dir + L"\\empty.bmp", white) && written == white,
          "a missing point file writes the white canvas over the old file");
    DeleteFileW(out.c_str());
}

#if defined(__i386__)
// The 32-bit entry point as a host of any compiler calls it: __stdcall, so
// the callee removes its two arguments, and from a stack aligned to 4 bytes
// only (the Windows x86 convention promises no more). The helper pushes the
// arguments at esp = 16n - misalign, calls, and reports how far esp moved
// over the call (0 for __stdcall; esi holds the value before) and whether
// ebx and edi survived.
extern "C" std::int32_t tamrik_call_at(vec2bmp_function f, const wchar_t* in, const wchar_t* out, std::uint32_t misalign,
                                       std::int32_t* esp_moved, std::int32_t* registers_kept);
__asm__(
    ".text\n"
    ".globl _tamrik_call_at\n"
    "_tamrik_call_at:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    andl  $-16, %esp\n"
    "    subl  $8, %esp\n"  // 16-aligned after the two pushes
    "    subl  20(%ebp), %esp\n"
    "    movl  $0x5eed0001, %ebx\n"
    "    movl  $0x5eed0002, %edi\n"
    "    movl  %esp, %esi\n"
    "    pushl 16(%ebp)\n"
    "    pushl 12(%ebp)\n"
    "    call  *8(%ebp)\n"
    "    movl  %esp, %edx\n"
    "    subl  %esi, %edx\n"
    "    movl  24(%ebp), %ecx\n"
    "    movl  %edx, (%ecx)\n"
    "    xorl  %edx, %edx\n"
    "    cmpl  $0x5eed0001, %ebx\n"
    "    jne   1f\n"
    "    cmpl  $0x5eed0002, %edi\n"
    "    jne   1f\n"
    "    movl  $1, %edx\n"
    "1:  movl  28(%ebp), %ecx\n"
    "    movl  %edx, (%ecx)\n"
    "    leal  -12(%ebp), %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");

void check_stdcall_frames(const Module& module, const std::wstring& out_dir) {
    Bytes expected;
    if (!read_file(out_dir + L"\\scattered.bmp", expected)) {
        check(false, "the scattered picture to compare with");
        return;
    }
    for (std::uint32_t misalign : {0u, 4u, 8u, 12u}) {
        const std::wstring out = out_dir + L"\\misaligned.bmp";
        std::int32_t moved = -1, kept = 0;
        const std::int32_t result =
            tamrik_call_at(module.by_name, (out_dir + L"\\scattered.pts").c_str(), out.c_str(), misalign, &moved, &kept);
        Bytes written;
        check(result == 999 && moved == 0 && kept == 1 && read_file(out, written) && written == expected,
              "called with esp 16n-" + std::to_string(misalign) +
                  ": 999, the same picture, its arguments removed, ebx and edi kept (esp moved by " +
                  std::to_string(moved) + ")");
        DeleteFileW(out.c_str());
    }
}
#endif

// ---------------------------------------------------------------------------
// Version resource

// Every string of a version block, by its path of keys. A node is WORD
// length, WORD value length, WORD type (1: text, length in characters),
// the key, padding to 4 bytes, the value, padding, then the children.
bool collect_texts(const std::uint8_t* node, std::size_t available, const std::wstring& path,
                   std::map<std::wstring, std::wstring>& texts) {
    auto word = [&](std::size_t at) {
        std::uint16_t w;
        std::memcpy(&w, node + at, 2);
        return w;
    };
    if (available < 6) return false;
    const std::size_t length = word(0), value_length = word(2), type = word(4);
    if (length < 6 || length > available) return false;
    std::size_t at = 6;
    std::wstring key;
    for (;; at += 2) {
        if (at + 2 > length) return false;
        if (word(at) == 0) break;
        key += static_cast<wchar_t>(word(at));
    }
    at = (at + 2 + 3) & ~std::size_t{3};
    const std::wstring here = path + L"\\" + key;
    const std::size_t value_bytes = type == 1 ? 2 * value_length : value_length;
    if (at + value_bytes > length) return false;
    std::wstring text;
    for (std::size_t k = 0; type == 1 && k < value_length && word(at + 2 * k) != 0; ++k)
        text += static_cast<wchar_t>(word(at + 2 * k));
    at = (at + value_bytes + 3) & ~std::size_t{3};
    if (type == 1 && at >= length) texts[here] = text;  // a leaf: a string (tables are text nodes too)
    while (at < length) {
        if (length - at < 6) return false;
        const std::size_t child = word(at);
        if (!collect_texts(node + at, length - at, here, texts)) return false;
        at = (at + child + 3) & ~std::size_t{3};
    }
    return true;
}

void check_version_info(const std::wstring& dll) {
    const std::string which = narrow(dll);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoW(dll.c_str(), 0, size, block.data())) {
        check(false, "GetFileVersionInfoW reads the version resource of " + which);
        return;
    }

    void* value = nullptr;
    UINT length = 0;
    VS_FIXEDFILEINFO fixed{};
    if (VerQueryValueW(block.data(), L"\\", &value, &length) && length >= sizeof fixed) std::memcpy(&fixed, value, sizeof fixed);
    const DWORD version_ms = (TAMRIK_VERSION_MAJOR << 16) | TAMRIK_VERSION_MINOR;
    const DWORD version_ls = (TAMRIK_VERSION_PATCH << 16) | TAMRIK_VERSION_TWEAK;
    check(fixed.dwSignature == 0xFEEF04BD && fixed.dwFileVersionMS == version_ms && fixed.dwFileVersionLS == version_ls &&
              fixed.dwProductVersionMS == version_ms && fixed.dwProductVersionLS == version_ls &&
              fixed.dwFileType == VFT_DLL && fixed.dwFileFlags == 0,
          "fixed file info: version and product version " TAMRIK_VERSION_TEXT ", a DLL, no flags");

    std::uint16_t translation[2] = {0, 0};
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) && length == sizeof translation)
        std::memcpy(translation, value, sizeof translation);
    check(translation[0] == 0x0409 && translation[1] == 1200, "translation: US English, Unicode (0409, 1200)");

    const std::map<std::wstring, std::wstring> expected = {
        {L"FileDescription", L"TamrikBMPVector DLL"},
        {L"FileVersion", L"" TAMRIK_VERSION_TEXT},
        {L"InternalName", L"TamrikBMPVector"},
        {L"OriginalFilename", L"TamrikBMPVector.DLL"},
        {L"ProductName", L"TamrikBMPVector Dynamic Link Library"},
        {L"ProductVersion", L"" TAMRIK_VERSION_TEXT},
        {L"OLESelfRegister", L""},
    };
    for (const auto& [name, text] : expected) {
        const std::wstring query = L"\\StringFileInfo\\040904b0\\" + name;
        value = nullptr;
        length = 0;
        const bool found = VerQueryValueW(block.data(), query.c_str(), &value, &length);
        std::wstring got;
        if (found && value != nullptr) got = std::wstring(static_cast<const wchar_t*>(value), wcsnlen(static_cast<const wchar_t*>(value), length));
        check(found && got == text, "VerQueryValueW " + narrow(name) + " = \"" + narrow(text) + "\" (got \"" + narrow(got) + "\")");
    }

    std::map<std::wstring, std::wstring> texts;
    const bool parsed = collect_texts(block.data(), block.size(), L"", texts);
    std::map<std::wstring, std::wstring> expected_texts;
    for (const auto& [name, text] : expected) expected_texts[L"\\VS_VERSION_INFO\\StringFileInfo\\040904b0\\" + name] = text;
    std::string differences;
    for (const auto& [path, text] : texts)
        if (expected_texts.count(path) == 0) differences += " extra " + narrow(path);
    for (const auto& [path, text] : expected_texts)
        if (texts.count(path) == 0 || texts.at(path) != text) differences += " wrong or missing " + narrow(path);
    check(parsed && differences.empty(), "the string table holds these seven strings and nothing else" + differences);
}

int usage() {
    std::fputs("usage: dll_host --module DLL --source SOURCE_DIR --out DIR\n"
               "       dll_host --version-info DLL\n",
               stderr);
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring module_path, source_dir, out_dir, version_only;
    if (argc % 2 == 0) return usage();  // options come in pairs
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::wstring option = argv[k];
        if (option == L"--module") module_path = argv[k + 1];
        else if (option == L"--source") source_dir = argv[k + 1];
        else if (option == L"--out") out_dir = argv[k + 1];
        else if (option == L"--version-info") version_only = argv[k + 1];
        else return usage();
    }

    if (!version_only.empty()) {
        check_version_info(version_only);
    } else {
        if (module_path.empty() || source_dir.empty() || out_dir.empty()) return usage();
        Module module;
        module.handle = LoadLibraryW(module_path.c_str());
        check(module.handle != nullptr, "LoadLibraryW loads " + narrow(module_path));
        if (module.handle == nullptr) return 1;
        check_exports(module);
        if (module.by_name != nullptr && module.by_ordinal != nullptr) {
            check_point_cases(module, out_dir);
            check_example(module, source_dir, out_dir);
            check_paths(module, out_dir);
            check_calls_without_output(module, out_dir);
#if defined(__i386__)
            check_stdcall_frames(module, out_dir);
#endif
        }
        check(FreeLibrary(module.handle) != 0, "FreeLibrary");
    }
    std::printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
