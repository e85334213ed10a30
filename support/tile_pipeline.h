#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "support/allocation.h"
#include "support/threads.h"

#if TAMRIK_HAS_THREADS
#include <condition_variable>
#include <mutex>
#endif

namespace tamrik::detail {

// Up to 256 rows of stride bytes, fewer when rows are wide, so that a tile's
// buffers stay within 256 KiB and are still in the cache when they are
// handed on.
inline std::int32_t rows_per_tile(std::size_t stride, std::int32_t height) {
    constexpr std::size_t budget = std::size_t{256} << 10;
    const std::size_t rows = std::clamp<std::size_t>(budget / stride, 1, 256);
    return std::min(static_cast<std::int32_t>(rows), height);
}

// How the rows of a large image are shared among threads: tiles of rows
// rows, in slots buffers of one tile. threads is 1 (and the plan unused)
// where threads do not pay: too few bytes or rows.
struct TilePlan {
    std::int32_t threads = 1;
    std::int32_t rows = 0;
    std::size_t slots = 1;
};
TilePlan plan_tiles(int threads, std::size_t stride, std::int32_t height, std::uint64_t image_bytes);

class TilePipeline;

// What a pipeline runs: tiles 0, 1, ... are made into buffers (slots) on
// every taking part thread, and each is handed over on the caller's thread
// in tile order. With a fill, each slot is first filled on the caller's
// thread in tile order. Plain function pointers rather than virtual
// functions: the ARM Windows run time has no type information.
struct TileWork {
    void* context;
    // On the caller's thread, tile by tile in order; false: this tile is
    // the last. nullptr: no fill.
    bool (*fill)(void* context, std::int32_t tile, std::size_t slot);
    // On each thread: makes the tiles that pipeline.next gives, until it
    // gives none.
    void (*make_tiles)(void* context, TilePipeline& pipeline);
    // On the caller's thread, tile by tile in order; false stops the run.
    bool (*hand_over)(void* context, std::int32_t tile, std::size_t slot);
};

// The TileWork of an object with make_tiles(pipeline) and hand_over(tile,
// slot), and with Fill also fill(tile, slot).
template <bool Fill, class Work>
TileWork tile_work(Work& work) {
    TileWork w{&work, nullptr, [](void* c, TilePipeline& p) { static_cast<Work*>(c)->make_tiles(p); },
               [](void* c, std::int32_t t, std::size_t s) { return static_cast<Work*>(c)->hand_over(t, s); }};
    if constexpr (Fill)
        w.fill = [](void* c, std::int32_t t, std::size_t s) { return static_cast<Work*>(c)->fill(t, s); };
    return w;
}

class TilePipeline {
public:
    // The tile to make next and the slot to make it in; false when every
    // tile is taken or the run stopped. On the caller's thread it first
    // hands over the tiles that are ready.
    bool next(std::int32_t& tile, std::size_t& slot);
    // tile, given by next with slot, is made.
    void made(std::int32_t tile, std::size_t slot);

    enum class Outcome : std::uint8_t { done, stopped, not_run };
    // Runs work over tiles tiles on up to threads threads, the caller's
    // among them, with slots buffers (at least one). A thread that cannot
    // be started leaves its share to the others. done: every tile was
    // handed over; stopped: a hand-over gave false; not_run: nothing was
    // made (no memory for the pipeline's state).
    static Outcome run(const TileWork& work, std::int32_t tiles, std::size_t slots, int threads);

#if TAMRIK_HAS_THREADS
private:
    TilePipeline(const TileWork& work, std::int32_t tiles, std::size_t slots, RawArray<std::int32_t> ready)
        : work_(work), tiles_(tiles), slots_(slots), ready_(std::move(ready)), filled_(work.fill ? 0 : tiles) {}
    // With lock held: hands over the tiles ready in order, unlocking for
    // each hand-over.
    void hand_over_ready(std::unique_lock<std::mutex>& lock);
    // With lock held: fills the tiles that have free slots, unlocking for
    // each fill.
    void fill_free(std::unique_lock<std::mutex>& lock);
    void finish();
    void wake_worker();
    // With lock held: waits for a change the caller (or a worker) can use.
    void wait(std::unique_lock<std::mutex>& lock, bool caller);

    const TileWork work_;
    std::int32_t tiles_;
    const std::size_t slots_;
    // Per slot: the tile made in it and not yet handed over, or -1.
    RawArray<std::int32_t> ready_;
    // Tiles that may be taken: all of them without an ordered fill.
    std::int32_t filled_;
    std::int32_t taken_ = 0;
    std::int32_t handed_over_ = 0;
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable caller_wakes_;
    std::condition_variable workers_;
    bool caller_waits_ = false;
    int idle_workers_ = 0;
    const std::thread::id caller_ = std::this_thread::get_id();
#endif
};

}  // namespace tamrik::detail
