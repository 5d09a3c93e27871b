// A board's outlines traced and formatted on worker threads, a strip of rows at a time (each strip's own regions
// those that lie wholly in its rows and meet neither the row above it nor its last row), and handed over in order
// to the caller's thread, which joins the strips' seams into the regions that cross them, writes those and the
// strips' bytes line by line, and reports the percentages where the one-thread tracer would have: the same bytes
// for every number of threads. Private to the engine.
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
#include "engine/Wakeup.h"
#include "formats/Writers.h"
#include "io/OutputSink.h"
#include "shapes/Extraction.h"
#include "shapes/Outlines.h"

namespace tessoval::parts {

// The rows of a strip: about eight parts' pixels, so that the regions joined across its seams are few against its
// own, while what is in flight stays within some megabytes; one row for the tests' smallest parts.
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
    // Beyond one thread a core, more only hold more tracing room and strips in flight.
    const std::int64_t cores = std::max<std::int64_t>(2, std::thread::hardware_concurrency());
    // Each worker's tracing room grows with the width (about 120 bytes a column, measured): all of it within
    // 16 MiB, so a wide picture keeps its peak within the packed picture and 64 MiB.
    constexpr std::int64_t kRoomPerColumn = 128;
    constexpr std::int64_t kTracingRoom = std::int64_t{16} << 20;
    const std::int64_t byRoom = std::max<std::int64_t>(2, kTracingRoom / (kRoomPerColumn * std::max(width, 1)));
    const std::int64_t workers = std::min({std::int64_t{jobs}, strips, byPixels, cores, byRoom});
    return workers < 2 ? 0 : static_cast<std::size_t>(workers);
}

// The strips of `source` traced on `workers` threads with writers of their own, begun with the board's layout, and
// handed over in order: the caller's thread joins their seams, writes the joined regions with `own` and the strips'
// bytes into `out` as they are, in each line the joined regions first, and calls percent(p) at the one-thread
// places. A strip begins only while
// the strips in flight hold about 32 MiB or less. An error met in a strip is thrown once what comes before it is
// written; every worker has stopped before run() returns or throws. Where the system gives no thread at all,
// run() returns nothing and has written nothing.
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
        StrokeTally tally(source_.width(), h);
        SeamJoiner joiner;
        int shown = -1;
        for (std::size_t index = 0; index < strips_; ++index) {
            receive(index, tally, joiner);
            // The strip's lines: in each, the regions joined across seams that end there, then the strip's own.
            const std::int32_t first = strip_.first;
            const std::int32_t to = first + static_cast<std::int32_t>(strip_.lines.size());
            std::size_t next = 0;
            for (std::int32_t line = first; line < to; ++line) {
                if (line < h) {
                    const int p = detail::Percent(line, h);
                    if (p != shown) {
                        writeStrip();
                        shown = p;
                        percent_(p);
                    }
                }
                for (; next < joinedCount_ && joined_[next].first == line; ++next) {
                    writeStrip();
                    own_.region(joined_[next].second);
                }
                const auto at = static_cast<std::size_t>(line - first);
                strip_.end = at + 1 < strip_.lines.size() ? strip_.lines[at + 1] : strip_.size;
            }
            if (next != joinedCount_)
                throw std::logic_error("Outline strips: a region joined outside the lines of its strip");
            writeStrip();
            for (TextBlock& block : strip_.blocks)
                if (block.data)
                    pool_.give(std::move(block.data));
        }
        percent_(100);
        stopWorkers();
        OutlineCounts counts = tally.counts();
        counts.regions += joiner.counts().regions;
        counts.holes += joiner.counts().holes;
        counts.corners += joiner.counts().corners;
        return OutlineSummary{counts, tally.strokeWidth()};
    }

private:
    static constexpr std::uint32_t kNoHead = ~std::uint32_t{0};  // the writing has stopped: no strip waits
    // The bytes of the strips in flight, about: so many strips as the largest so far fits in, from 2 up to the
    // window; 4 until one is known.
    static constexpr std::uint64_t kBytesInFlight = std::uint64_t{24} << 20;

    bool mayBegin(std::size_t index) const
    {
        const std::uint32_t head = head_.load(std::memory_order_acquire);
        if (head == kNoHead || index <= head)
            return true;
        const std::uint64_t largest = largest_.load(std::memory_order_relaxed);
        const std::size_t strips =
            largest == 0 ? 4 : static_cast<std::size_t>(std::clamp<std::uint64_t>(kBytesInFlight / largest, 2, window_));
        return index < head + strips;
    }

    // The strip being written: its blocks, where its regions of each line begin in them, and how far they are
    // written.
    struct Active {
        std::int32_t first = 0;
        std::vector<TextBlock> blocks;
        std::vector<std::uint64_t> lines;
        std::uint64_t size = 0;
        std::uint64_t written = 0;
        std::uint64_t end = 0;  // written up to here at the next writeStrip()
        std::size_t block = 0;
        std::size_t at = 0;  // in that block
    };

    // Waits for strip `index`, adds what it counted, joins its seams with those above and takes its bytes from
    // its slot, which is free again.
    void receive(std::size_t index, StrokeTally& tally, SeamJoiner& joiner)
    {
        Slot& slot = slots_[index % window_];
        const auto turn = static_cast<std::uint32_t>(index + 1);
        AwaitTurn(slot.made, turn);
        if (slot.error)
            std::rethrow_exception(slot.error);
        tally.add(slot.counts);
        // Later strips may begin now, as many as the bytes in flight allow.
        head_.store(static_cast<std::uint32_t>(index + 1), std::memory_order_release);
        WakeAll(head_);
        joinedCount_ = 0;
        joiner.add(slot.seams, [this](std::int32_t line, Region& region) {
            if (joinedCount_ == joined_.size())
                joined_.emplace_back();
            auto& [at, kept] = joined_[joinedCount_++];
            at = line;
            // Taken as it is, without a copy: the joiner gets the room of a region written before in exchange.
            std::swap(kept, region);
        });
        // The seams' room goes with them: kept in every slot, it would be held once a slot and once a worker.
        slot.seams = StripSeams{};
        strip_.first = slot.counts.first;
        strip_.blocks.clear();
        strip_.blocks.swap(slot.blocks);
        strip_.lines.swap(slot.lines);
        strip_.size = 0;
        for (const TextBlock& block : strip_.blocks)
            strip_.size += block.size;
        strip_.written = strip_.end = 0;
        strip_.block = strip_.at = 0;
        slot.counts = {};
        freeSlot(index);
    }

    // Writes the strip's bytes up to strip_.end, each block as it is; the blocks written go back to the pool.
    void writeStrip()
    {
        Active& strip = strip_;
        while (strip.written < strip.end && strip.block < strip.blocks.size()) {
            TextBlock& block = strip.blocks[strip.block];
            const std::string_view text = block.text();
            const auto part =
                static_cast<std::size_t>(std::min<std::uint64_t>(text.size() - strip.at, strip.end - strip.written));
            out_.writeThrough(text.substr(strip.at, part));
            strip.at += part;
            strip.written += part;
            if (strip.at == text.size()) {
                pool_.give(std::move(block.data));
                ++strip.block;
                strip.at = 0;
            }
        }
    }

    struct Slot {
        StripCounts counts;
        std::vector<TextBlock> blocks;
        std::vector<std::uint64_t> lines;  // where the strip's regions of each of its lines begin in bytes
        StripSeams seams;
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
        std::optional<OutlineStrip> strip;  // traced again for each strip, in the same room
        std::vector<std::uint64_t>* lines = nullptr;  // of the strip being traced
        std::uint64_t start = 0;
        std::vector<std::uint64_t> row;
    };

    void stopWorkers()
    {
        stop_.store(true);
        head_.store(kNoHead);
        WakeAll(head_);
        for (Slot& slot : slots_)
            GiveTurn(slot.room, kStoppedTurn);
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    void freeSlot(std::size_t index)
    {
        GiveTurn(slots_[index % window_].room, static_cast<std::uint32_t>(index + window_ + 1));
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
            if (!AwaitTurn(slot.room, turn))
                return;
            for (std::uint32_t head = head_.load(std::memory_order_acquire); !mayBegin(index);
                 head = head_.load(std::memory_order_acquire))
                WaitWhile(head_, head);
            if (stop_.load(std::memory_order_relaxed))
                return;
            makeInto(maker, index, slot);
            slot.made.store(turn, std::memory_order_release);
            WakeOne(slot.made);
        }
    }

    // Traces strip `index` into its slot: its seams for the joiner, its own regions' bytes and where each line's
    // begin; or the error that ended it.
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
            maker.start = sink.bytesTaken();
            slot.lines.clear();
            maker.lines = &slot.lines;
            if (!maker.strip) {
                Writer& writer = *maker.writer;
                Maker* const at = &maker;
                maker.strip.emplace(
                    w, h, first, last, [&writer](const Region& region) { writer.region(region); },
                    [at](std::int32_t) { at->lines->push_back(at->sink.bytesTaken() - at->start); });
            } else {
                maker.strip->restart(first, last);
            }
            OutlineStrip& strip = *maker.strip;
            std::vector<std::uint64_t>& row = maker.row;
            row.resize(static_cast<std::size_t>((w + 63) / 64));
            const auto read = [&](std::int32_t r) {
                for (std::size_t k = 0; k < row.size(); ++k)
                    row[k] = source_.inkWord(r, static_cast<int>(k));
                return row.data();
            };
            if (first > 0)
                strip.addRow(read(first - 1));
            for (std::int32_t r = first; strip.needsRow(); ++r)
                strip.addRow(read(r));
            strip.finish();
            slot.counts = strip.takeCounts();
            strip.takeSeams(slot.seams);
            sink.moveBlocksInto(slot.blocks);
            std::uint64_t bytes = 0;
            for (const TextBlock& block : slot.blocks)
                bytes += block.size;
            for (std::uint64_t seen = largest_.load(std::memory_order_relaxed);
                 bytes > seen && !largest_.compare_exchange_weak(seen, bytes, std::memory_order_relaxed);) {
            }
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
    std::atomic<std::uint64_t> largest_{0};  // the most bytes a strip traced so far made
    std::atomic<std::uint32_t> head_{0};  // the strip the caller's thread waits for next
    Active strip_;
    std::vector<std::pair<std::int32_t, Region>> joined_;  // the regions joined at the strip's seams, by line
    std::size_t joinedCount_ = 0;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
};

}  // namespace tessoval::parts
