// A board's outlines traced and formatted on worker threads, a strip of rows at a time, and handed over in order to
// the caller's thread, which joins the regions that cross the seams, writes every byte and reports the
// percentages where the one-thread tracer would have: the same bytes for every number of threads. Private to the
// engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EngineTypes.h"
#include "formats/Writers.h"
#include "io/OutputSink.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"

namespace tessoval::parts {

// The rows of a strip: about eight parts' pixels, so that few regions cross a seam, while what is in flight stays
// within a few megabytes; one row for the tests' smallest parts.
inline std::int32_t StripRows(std::int32_t width, const WorkerRule& rule)
{
    const std::int64_t pixels = 8 * std::max<std::int64_t>(1, rule.partPixels);
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pixels / std::max<std::int32_t>(1, width), 1, std::int64_t{1} << 30));
}

// The threads worth starting for the outlines of a picture: none (the one-thread tracer) where it has a single
// strip or the rule gives it a single worker.
inline std::size_t OutlineWorkers(std::int32_t width, std::int32_t height, int jobs, const WorkerRule& rule)
{
    if (jobs < 2 || height < 2)
        return 0;
    const std::int64_t strips = (height + StripRows(width, rule) - 1) / StripRows(width, rule);
    const std::int64_t byPixels =
        std::int64_t{width} * height / std::max<std::int64_t>(1, rule.workerPixels);
    // Beyond a few threads a core, more only hold more strips in flight.
    const std::int64_t cores = std::max<std::int64_t>(1, std::thread::hardware_concurrency());
    const std::int64_t workers = std::min({std::int64_t{jobs}, strips, byPixels, 4 * cores});
    return workers < 2 ? 0 : static_cast<std::size_t>(workers);
}

// The strips of `source` traced on `workers` threads with writers of their own, begun with the board's layout, and
// handed over in order: the caller's thread joins each to the strips above, writes the regions that crossed a
// seam with `own` (the board's writer on `out`) where the one-thread tracer hands them on among the strip's own,
// whose bytes it writes as they are, and calls percent(p) at the same places. An error met in a strip is thrown
// once the strips before it are written; every worker has stopped before run() returns or throws. Where the system
// gives no thread at all, run() returns nothing and has written nothing.
template <InkWordSource Source, OutlineWriter Writer, class Percent>
class OutlineRelay {
public:
    OutlineRelay(const Source& source, const BoardLayout& layout, const WorkerRule& rule, std::size_t workers,
                 Writer& own, OutputSink& out, Percent& percent)
        : source_(source), layout_(layout), rows_(StripRows(source.width(), rule)),
          strips_(static_cast<std::size_t>((source.height() + rows_ - 1) / rows_)), own_(own), out_(out),
          percent_(percent), window_(std::min(strips_, workers + 4)), slots_(window_), workerCount_(workers)
    {
        for (std::size_t i = 0; i < window_; ++i)
            slots_[i].room.store(static_cast<std::uint32_t>(i + 1));
    }

    OutlineRelay(const OutlineRelay&) = delete;
    OutlineRelay& operator=(const OutlineRelay&) = delete;
    ~OutlineRelay() { stopWorkers(); }

    std::optional<OutlineSummary> run()
    {
        for (std::size_t i = 0; i < workerCount_; ++i) {
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                break;
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        if (threads_.empty())
            return std::nullopt;
        const std::int32_t h = source_.height();
        OutlineJoiner joiner(source_.width(), h, [this](const Region& region) { own_.region(region); });
        int shown = -1;
        for (std::size_t index = 0; index < strips_; ++index) {
            Slot& slot = slots_[index % window_];
            const auto turn = static_cast<std::uint32_t>(index + 1);
            for (std::uint32_t made = slot.made.load(std::memory_order_acquire); made != turn;
                 made = slot.made.load(std::memory_order_acquire))
                slot.made.wait(made, std::memory_order_acquire);
            if (slot.error)
                std::rethrow_exception(slot.error);
            joiner.join(*slot.strip);
            // The strip's blocks go out as they are between the places where a joined region or a new
            // percentage comes.
            Cursor cursor{slot.blocks};
            const std::int32_t first = slot.strip->first();
            for (std::size_t i = 0; i < slot.lines.size(); ++i) {
                const std::int32_t line = first + static_cast<std::int32_t>(i);
                const int p = line < h ? detail::Percent(line, h) : shown;
                if (p == shown && joiner.nextLine() > line)
                    continue;
                cursor.writeUpTo(slot.lines[i], out_);
                if (p != shown) {
                    shown = p;
                    percent_(p);
                }
                joiner.handOn(line);
            }
            cursor.writeUpTo(~std::uint64_t{0}, out_);
            slot.strip.reset();
            for (TextBlock& block : slot.blocks)
                pool_.give(std::move(block.data));
            slot.blocks.clear();
            freeSlot(index);
        }
        percent_(100);
        stopWorkers();
        return OutlineSummary{joiner.counts(), joiner.strokeWidth()};
    }

private:
    static constexpr std::uint32_t kStopped = ~std::uint32_t{0};

    // Writes a strip's blocks in order, up to a place in them.
    struct Cursor {
        const std::vector<TextBlock>& blocks;
        std::size_t block = 0;
        std::size_t at = 0;  // in that block
        std::uint64_t written = 0;

        void writeUpTo(std::uint64_t end, OutputSink& out)
        {
            while (written < end && block < blocks.size()) {
                const std::string_view text = blocks[block].text();
                const std::size_t part =
                    static_cast<std::size_t>(std::min<std::uint64_t>(text.size() - at, end - written));
                out.writeThrough(text.substr(at, part));
                at += part;
                written += part;
                if (at == text.size()) {
                    ++block;
                    at = 0;
                }
            }
        }
    };

    struct Slot {
        std::unique_ptr<OutlineStrip> strip;
        std::vector<TextBlock> blocks;
        std::vector<std::uint64_t> lines;  // where the strip's regions of each of its lines begin in bytes
        std::exception_ptr error;
        // Strip i may be traced into this slot once `room` is i + 1, and is written once `made` is i + 1.
        std::atomic<std::uint32_t> room{0};
        std::atomic<std::uint32_t> made{0};
    };

    // What a worker traces with: a writer, a sink and a row of its own.
    struct Maker {
        explicit Maker(BlockPool& pool) : sink(pool) {}
        BlockSink sink;
        std::optional<Writer> writer;
        std::vector<std::uint64_t> row;
    };

    void stopWorkers()
    {
        stop_.store(true);
        for (Slot& slot : slots_) {
            slot.room.store(kStopped, std::memory_order_release);
            slot.room.notify_all();
        }
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    void freeSlot(std::size_t index)
    {
        Slot& slot = slots_[index % window_];
        slot.room.store(static_cast<std::uint32_t>(index + window_ + 1), std::memory_order_release);
        slot.room.notify_all();
    }

    void work()
    {
        std::optional<Maker> maker;
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= strips_)
                return;
            Slot& slot = slots_[index % window_];
            const auto turn = static_cast<std::uint32_t>(index + 1);
            for (std::uint32_t room = slot.room.load(std::memory_order_acquire); room != turn;
                 room = slot.room.load(std::memory_order_acquire)) {
                if (room == kStopped)
                    return;
                slot.room.wait(room, std::memory_order_acquire);
            }
            if (stop_.load(std::memory_order_relaxed))
                return;
            makeInto(maker, index, slot);
            slot.made.store(turn, std::memory_order_release);
            slot.made.notify_one();
        }
    }

    // Traces strip `index` into its slot: the strip left for the joiner, its own regions' bytes and where each
    // line's begin; or the error that ended it.
    void makeInto(std::optional<Maker>& own, std::size_t index, Slot& slot)
    {
        try {
            if (!own)
                own.emplace(pool_);
            Maker& maker = *own;
            BlockSink& sink = maker.sink;
            if (!maker.writer) {
                // The writer's head is the board's, written once by the caller's thread.
                maker.writer.emplace(sink);
                maker.writer->begin(layout_);
                sink.clear();
            }
            const std::int32_t w = source_.width();
            const std::int32_t h = source_.height();
            const auto first = static_cast<std::int32_t>(index) * rows_;
            const std::int32_t last = std::min(h, first + rows_);
            const std::uint64_t start = sink.bytesTaken();
            slot.lines.clear();
            Writer& writer = *maker.writer;
            std::vector<std::uint64_t>& lines = slot.lines;
            slot.strip = std::make_unique<OutlineStrip>(
                w, h, first, last, [&writer](const Region& region) { writer.region(region); },
                [&lines, &sink, start](std::int32_t) { lines.push_back(sink.bytesTaken() - start); });
            std::vector<std::uint64_t>& row = maker.row;
            row.resize(static_cast<std::size_t>((w + 63) / 64));
            const auto read = [&](std::int32_t r) {
                for (std::size_t k = 0; k < row.size(); ++k)
                    row[k] = source_.inkWord(r, static_cast<int>(k));
                return row.data();
            };
            if (first > 0)
                slot.strip->addRow(read(first - 1));
            for (std::int32_t r = first; r < last; ++r)
                slot.strip->addRow(read(r));
            slot.strip->finish();
            sink.moveBlocksInto(slot.blocks);
        } catch (...) {
            slot.error = std::current_exception();
            own.reset();
        }
    }

    const Source& source_;
    const BoardLayout& layout_;
    const std::int32_t rows_;
    const std::size_t strips_;
    Writer& own_;
    OutputSink& out_;
    Percent& percent_;
    const std::size_t window_;
    std::vector<Slot> slots_;
    const std::size_t workerCount_;
    BlockPool pool_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
};

}  // namespace tessoval::parts
