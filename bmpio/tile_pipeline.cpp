/*
 * Shares numbered tiles among threads and hands finished ones over in ascending order. Threads
 * claim a tile and its slot through next and report it through made; the thread that called run
 * does the handing over, inside next and finally in finish. One mutex guards the counters and
 * slots.
 */
#include "bmpio/tile_pipeline.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace tamrik::detail {

int requested_threads(int threads) {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    if (threads == 0) return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(threads, 1);
}

void TilePipeline::hand_over_ready(std::unique_lock<std::mutex>& lock) {
    while (!stopped_ && handed_over_ < tiles_) {
        const std::size_t slot = static_cast<std::size_t>(handed_over_) % slots_;
        if (ready_[slot] != handed_over_) return;
        const std::int32_t tile = handed_over_;
        // Unlocked during hand_over, so other threads can claim and report tiles meanwhile; the
        // slot stays taken until handed_over_ moves on.
        lock.unlock();
        const bool ok = work_.hand_over(tile, slot);
        lock.lock();
        ready_[slot] = -1;
        ++handed_over_;
        if (!ok) stopped_ = true;
        changed_.notify_all();
    }
}

bool TilePipeline::next(std::int32_t& tile, std::size_t& slot) {
    const bool caller = std::this_thread::get_id() == caller_;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (caller) hand_over_ready(lock);
        if (stopped_ || taken_ == tiles_) return false;
        // A slot is free once the tile slots_ before has been handed over.
        if (static_cast<std::size_t>(taken_ - handed_over_) < slots_) {
            tile = taken_++;
            // With 4 slots, tile 5 gets slot 1, but only once handed_over_ is 2, so tile 1 has
            // left it.
            slot = static_cast<std::size_t>(tile) % slots_;
            return true;
        }
        changed_.wait(lock);
    }
}

void TilePipeline::made(std::int32_t tile, std::size_t slot) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ready_[slot] = tile;
    changed_.notify_all();
}

void TilePipeline::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // Tiles claimed by helpers may still be in the making when next returns false, so wait for
        // them here.
        hand_over_ready(lock);
        if (stopped_ || handed_over_ == tiles_) return;
        changed_.wait(lock);
    }
}

TilePipeline::Outcome TilePipeline::run(TileWork& work, std::int32_t tiles, std::size_t slots, int threads) {
    RawArray<std::int32_t> ready = allocate_array<std::int32_t>(slots);
    if (!ready) return Outcome::not_run;
    std::fill_n(ready.get(), slots, -1);
    TilePipeline pipeline(work, tiles, slots, std::move(ready));
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(static_cast<std::size_t>(std::max(threads - 1, 0)));
        while (static_cast<int>(helpers.size()) + 1 < threads) {
            helpers.emplace_back([&pipeline, &work] { work.make_tiles(pipeline); });
        }
    } catch (const std::exception&) {
        // system_error or bad_alloc: the threads already started and the
        // caller's share the work.
    }
    work.make_tiles(pipeline);
    pipeline.finish();
    // Helpers hold references to the local pipeline, so they must end before it does.
    for (std::thread& helper : helpers) helper.join();
    return pipeline.stopped_ ? Outcome::stopped : Outcome::done;
}

}  // namespace tamrik::detail
