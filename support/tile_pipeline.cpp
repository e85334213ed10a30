#include "support/tile_pipeline.h"

#include <algorithm>

namespace tamrik::detail {

// Smaller tiles than one thread takes, so that every thread gets several,
// but not so small that a tile is too short to pay: a tile handed to
// another thread may be up to four times the tile of one thread (up to
// 1 MiB, a second-level cache), since waking a thread costs about as much
// as converting 256 KiB of rows at memory speed. Two slots a thread let the
// threads work ahead of the caller's. The slots together stay within
// slots_budget, the rows of a very wide image then coming in shorter tiles.
TilePlan plan_tiles(int threads, std::size_t stride, std::int32_t height, std::uint64_t image_bytes) {
    constexpr std::uint64_t min_bytes_per_thread = std::uint64_t{128} * 1024;
    constexpr std::int32_t tiles_per_thread = 4;
    constexpr std::int32_t min_tile_rows = 16;
    constexpr std::int32_t shared_tile_factor = 4;
    constexpr std::uint64_t slots_budget = std::uint64_t{32} << 20;
    TilePlan plan;
    const auto most = static_cast<std::int32_t>(
        std::min<std::uint64_t>({static_cast<std::uint64_t>(std::max(threads, 1)), image_bytes / min_bytes_per_thread,
                                 static_cast<std::uint64_t>(height)}));
    if (most < 2) return plan;
    const std::int32_t even_rows = height / (tiles_per_thread * most);
    std::int32_t rows =
        std::min(shared_tile_factor * rows_per_tile(stride, height), std::max(min_tile_rows, even_rows));
    const std::uint64_t budget_rows = slots_budget / (2 * static_cast<std::uint64_t>(most) * stride);
    rows = static_cast<std::int32_t>(std::clamp<std::uint64_t>(budget_rows, 1, static_cast<std::uint64_t>(rows)));
    const std::int32_t tiles = (height + rows - 1) / rows;
    if (tiles < 2) return plan;
    plan.threads = std::min(most, tiles);
    plan.rows = rows;
    plan.slots = 2 * static_cast<std::size_t>(plan.threads);
    return plan;
}

#if TAMRIK_HAS_THREADS

// Each change wakes only a thread that can go on from it: the caller when
// the tile it hands over next is made, a worker when there is a tile to
// take. Waking every thread for every tile costs more than converting a
// tile of rows at memory speed.
void TilePipeline::wake_worker() {
    if (idle_workers_ > 0) workers_.notify_one();
}

void TilePipeline::hand_over_ready(std::unique_lock<std::mutex>& lock) {
    while (!stopped_ && handed_over_ < tiles_) {
        const std::size_t slot = static_cast<std::size_t>(handed_over_) % slots_;
        if (ready_[slot] != handed_over_) return;
        const std::int32_t tile = handed_over_;
        lock.unlock();
        const bool ok = work_.hand_over(work_.context, tile, slot);
        lock.lock();
        ready_[slot] = -1;
        ++handed_over_;
        if (!ok) {
            stopped_ = true;
            workers_.notify_all();
        } else if (work_.fill == nullptr) {
            wake_worker();  // the slot is free for the next tile
        }
    }
}

void TilePipeline::fill_free(std::unique_lock<std::mutex>& lock) {
    while (!stopped_ && filled_ < tiles_ && static_cast<std::size_t>(filled_ - handed_over_) < slots_) {
        const std::int32_t tile = filled_;
        lock.unlock();
        const bool more = work_.fill(work_.context, tile, static_cast<std::size_t>(tile) % slots_);
        lock.lock();
        ++filled_;
        if (more) {
            wake_worker();
        } else {
            tiles_ = filled_;
            workers_.notify_all();  // the last tile to take, and then none
        }
    }
}

bool TilePipeline::next(std::int32_t& tile, std::size_t& slot) {
    const bool caller = std::this_thread::get_id() == caller_;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (caller) {
            hand_over_ready(lock);
            fill_free(lock);
        }
        if (stopped_ || taken_ == tiles_) return false;
        // A slot is free once the tile slots_ before has been handed over.
        if (taken_ < filled_ && static_cast<std::size_t>(taken_ - handed_over_) < slots_) {
            tile = taken_++;
            slot = static_cast<std::size_t>(tile) % slots_;
            if (taken_ == tiles_) workers_.notify_all();  // none is left to take
            return true;
        }
        wait(lock, caller);
    }
}

void TilePipeline::made(std::int32_t tile, std::size_t slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_[slot] = tile;
    if (caller_waits_ && tile == handed_over_) caller_wakes_.notify_one();
}

void TilePipeline::wait(std::unique_lock<std::mutex>& lock, bool caller) {
    if (caller) {
        caller_waits_ = true;
        caller_wakes_.wait(lock);
        caller_waits_ = false;
    } else {
        ++idle_workers_;
        workers_.wait(lock);
        --idle_workers_;
    }
}

void TilePipeline::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        hand_over_ready(lock);
        if (stopped_ || handed_over_ == tiles_) return;
        wait(lock, true);
    }
}

TilePipeline::Outcome TilePipeline::run(const TileWork& work, std::int32_t tiles, std::size_t slots, int threads) {
    RawArray<std::int32_t> ready = allocate_array<std::int32_t>(slots);
    if (!ready) return Outcome::not_run;
    std::fill_n(ready.get(), slots, -1);
    TilePipeline pipeline(work, tiles, slots, std::move(ready));
    {
        // A thread that cannot be started leaves its share to the others.
        WorkerGroup helpers;
        for (int started = 1; started < threads; ++started) {
            if (!helpers.start([&pipeline, &work] { work.make_tiles(work.context, pipeline); })) break;
        }
        work.make_tiles(work.context, pipeline);
        pipeline.finish();
    }
    return pipeline.stopped_ ? Outcome::stopped : Outcome::done;
}

#else

bool TilePipeline::next(std::int32_t&, std::size_t&) { return false; }
void TilePipeline::made(std::int32_t, std::size_t) {}
TilePipeline::Outcome TilePipeline::run(const TileWork&, std::int32_t, std::size_t, int) { return Outcome::not_run; }

#endif

}  // namespace tamrik::detail
