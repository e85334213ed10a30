#include "bmpio/file_output.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "bmpio/bmp_encoder.h"
#include "bmpio/file_system.h"
#include "image/allocation.h"

namespace tamrik::detail {
namespace {

// A large file's rows reach the system in blocks of this size rather than
// one call each; a small file does well with the stream's own buffer.
constexpr std::size_t write_buffer_bytes = std::size_t{1} << 20;

// Writes the whole file to the stream and closes it. True when every byte
// went out, the flush to the device (if asked) held and the close succeeded.
bool emit_and_close(BmpEncoder& encoder, std::FILE* file, bool to_storage) {
    RawArray<char> buffer;
    if (encoder.file_bytes() > write_buffer_bytes / 4 && (buffer = allocate_array<char>(write_buffer_bytes))) {
        std::setvbuf(file, buffer.get(), _IOFBF, write_buffer_bytes);
    }
    bool ok = encoder.emit(stream_sink, file);
    if (ok && to_storage) ok = flush_to_storage(file);
    return std::fclose(file) == 0 && ok;
}

// Room for ".<process>-<n>.tmp": two numbers of up to 20 digits and 6 marks.
constexpr std::size_t temporary_suffix_room = 48;

template <class Char>
Char* append_number(Char* out, unsigned long value) {
    Char digits[20];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<Char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) *out++ = digits[--n];
    return out;
}

template <class Char>
std::size_t name_length(const Char* name) {
    std::size_t n = 0;
    while (name[n] != 0) ++n;
    return n;
}

// A new file beside the target: the target's name with ".<process>-<n>.tmp"
// added, in the same folder, so that the rename stays within one file system.
template <class Char>
Status create_temporary_beside(const Char* target, RawArray<Char>& name, std::FILE*& file) {
    static std::atomic<unsigned long> next_number{0};
    const std::size_t length = name_length(target);
    name = allocate_array<Char>(length + temporary_suffix_room);
    if (!name) return Status::out_of_memory;
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        Char* out = name.get();
        for (std::size_t k = 0; k < length; ++k) *out++ = target[k];
        *out++ = Char('.');
        out = append_number(out, process_id());
        *out++ = Char('-');
        out = append_number(out, next_number++);
        for (const char c : {'.', 't', 'm', 'p'}) *out++ = Char(c);
        *out = Char(0);
        errno = 0;
        file = create_new_file(name.get());
        if (file != nullptr) return Status::ok;
        if (errno != EEXIST) break;
    }
    return Status::cannot_open;
}

template <class Char>
Status write_in_place(BmpEncoder& encoder, const Char* name) {
    std::FILE* file = open_for_writing(name);
    if (file == nullptr) return Status::cannot_open;
    return emit_and_close(encoder, file, false) ? Status::ok : Status::write_failed;
}

template <class Char>
Status write_beside_and_rename(BmpEncoder& encoder, const Char* target) {
    RawArray<Char> temporary;
    std::FILE* file = nullptr;
    const Status created = create_temporary_beside(target, temporary, file);
    if (created != Status::ok) return created;
    copy_permissions(file, target);
    if (emit_and_close(encoder, file, true) && replace_file(temporary.get(), target)) return Status::ok;
    remove_file(temporary.get());
    return Status::write_failed;
}

}  // namespace

template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options) {
    if (name == nullptr) return Status::invalid_argument;
    BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    return options.replace == Replace::atomic ? write_beside_and_rename(encoder, name)
                                              : write_in_place(encoder, name);
}

template Status write_named_file<char>(const BmpImage&, const char*, const WriteOptions&);
#ifdef _WIN32
template Status write_named_file<wchar_t>(const BmpImage&, const wchar_t*, const WriteOptions&);
#endif

}  // namespace tamrik::detail
