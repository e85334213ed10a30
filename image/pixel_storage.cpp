#include "image/pixel_storage.h"

#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#include <mutex>
#endif

namespace tamrik::detail {
namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// Fresh pages are cleared and charged one by one on first touch; a large
// block on 2 MiB boundaries can take transparent huge pages instead, where
// the system hands them out on request.
constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t huge_block_threshold = 2 * huge_page;

// The last large blocks released, kept for the next images of about their
// size: a new image in fresh memory pays for every page on first touch (the
// system clears it, and a virtual machine's host may have to supply it),
// which costs as much as reading a file into it or rescaling into it, and
// whose page faults are where threads filling a new image wait. At most two
// blocks of at most max_kept_bytes stay; a block is reused only for a
// request of at least four fifths of its size. The kept pages stay as they
// are: handed back as reclaimable (MADV_FREE), they would come back page by
// page after memory pressure, slower than fresh ones.
class KeptBlocks {
public:
    void* take(std::size_t bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (int k = 1; k >= 0; --k) {  // the latest first
            Block& b = blocks_[k];
            if (b.memory && b.bytes >= bytes && b.bytes / 5 * 4 <= bytes) {
                void* memory = b.memory;
                b = Block{};
                return memory;
            }
        }
        return nullptr;
    }
    // False when the block is too large to keep; otherwise the oldest kept
    // block may be released to make room.
    bool keep(void* memory, std::size_t bytes) {
        if (bytes > max_kept_bytes) return false;
        Block oldest;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            oldest = blocks_[0];
            blocks_[0] = blocks_[1];
            blocks_[1] = Block{memory, bytes};
        }
        if (oldest.memory) ::operator delete (oldest.memory, std::align_val_t{huge_page});
        return true;
    }

private:
    // A 4096 x 4096 image; less where the address space is small.
    static constexpr std::size_t max_kept_bytes = std::size_t{sizeof(void*) >= 8 ? 64 : 16} << 20;
    struct Block {
        void* memory = nullptr;
        std::size_t bytes = 0;
    };
    std::mutex mutex_;
    Block blocks_[2];
};

// Never destroyed, as images may be released while the process exits; null
// when even this could not be had.
KeptBlocks* kept_blocks() {
    static KeptBlocks* const blocks = new (std::nothrow) KeptBlocks;
    return blocks;
}

PixelBlock allocate_huge(std::size_t bytes) noexcept {
    if (bytes > std::numeric_limits<std::size_t>::max() - huge_page) return nullptr;
    const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
    KeptBlocks* kept = kept_blocks();
    void* memory = kept ? kept->take(rounded) : nullptr;
    if (!memory) {
        memory = ::operator new (rounded, std::align_val_t{huge_page}, std::nothrow);
        if (!memory) return nullptr;
        // Only advice: without it the block is ordinary memory.
        (void)madvise(memory, rounded, MADV_HUGEPAGE);
    }
    return PixelBlock(static_cast<Pixel*>(memory), PixelBlockDeleter{rounded});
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
    if (huge_bytes != 0) {
        KeptBlocks* kept = kept_blocks();
        if (kept && kept->keep(pixels, huge_bytes)) return;
        return ::operator delete (pixels, std::align_val_t{huge_page});
    }
#endif
    ::operator delete(pixels);
}

}  // namespace tamrik::detail
