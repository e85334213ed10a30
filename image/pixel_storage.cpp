#include "image/pixel_storage.h"

#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tamrik::detail {
namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Fresh pages are cleared and charged one by one on first touch; a large
// block on 2 MiB boundaries can take transparent huge pages instead, where
// the system hands them out on request.
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t huge_block_threshold = 2 * huge_page;

PixelBlock allocate_huge(std::size_t bytes) noexcept {
    if (bytes > std::numeric_limits<std::size_t>::max() - huge_page) return nullptr;
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    void* memory = ::operator new(rounded, std::align_val_t{huge_page}, std::nothrow);
    if (!memory) return nullptr;
    // Only advice: without it the block is ordinary memory.
    (void)madvise(memory, rounded, MADV_HUGEPAGE);
    return PixelBlock(static_cast<Pixel*>(memory), PixelBlockDeleter{true});
}
#endif

}  // namespace

PixelBlock allocate_pixel_block(std::size_t count) noexcept {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(Pixel)) return nullptr;
    const std::size_t bytes = count * sizeof(Pixel);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= huge_block_threshold) return allocate_huge(bytes);
#endif
    return PixelBlock(static_cast<Pixel*>(::operator new(bytes, std::nothrow)));
}

void PixelBlockDeleter::operator()(Pixel* pixels) const noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (huge_page_aligned) return ::operator delete(pixels, std::align_val_t{huge_page});
#endif
    ::operator delete(pixels);
}

}  // namespace tamrik::detail
