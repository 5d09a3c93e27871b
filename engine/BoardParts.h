// A board's tracks found and formatted on worker threads, part by part, and handed over in order to the caller's
// thread, which alone writes the bytes, reports the percentages and meets the errors, exactly where the one-thread
// way would have. Private to the engine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/Wakeup.h"
#include "shapes/Extraction.h"
#include "formats/Writers.h"
#include "io/OutputSink.h"

namespace tessoval::parts {

// The most room a finished part's bytes keep for the next one.
inline constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

// Rows first .. last - 1, or columns first .. last - 1.
struct Part {
    bool columns = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The row parts top to bottom, then the column parts left to right, each of at most `partPixels` pixels where a
// row or a strip of 64 columns is not longer: whole strips of 64 where a strip is not taller than a part, else
// 16 or 32 columns of one. Small enough that the parts in flight stay a few megabytes, large enough that handing
// them over costs nothing.
inline std::vector<Part> Split(std::int32_t width, std::int32_t height, std::int64_t partPixels)
{
    std::vector<Part> parts;
    const std::int32_t rows = static_cast<std::int32_t>(std::max<std::int64_t>(1, partPixels / std::max(width, 1)));
    for (std::int32_t r = 0; r < height; r += rows)
        parts.push_back({false, r, std::min(height, r + rows)});
    // At least 16 columns: every part of a strip walks the strip's whole height.
    std::int32_t columns = static_cast<std::int32_t>(std::max<std::int64_t>(16, partPixels / std::max(height, 1)));
    if (columns >= 64)
        columns = columns / 64 * 64;
    else
        while (64 % columns != 0)  // never across a strip's edge
            --columns;
    for (std::int32_t c = 0; c < width; c += columns)
        parts.push_back({true, c, std::min(width, c + columns)});
    return parts;
}

// The most workers a board is made with, whatever is asked: each holds a part in flight, its writer's room and
// its scratch rows, and beyond one a core a worker adds memory, not speed.
inline constexpr std::size_t kMaxWorkers = 64;

inline std::size_t WorkersAtMost(int jobs)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min({static_cast<std::size_t>(std::max(jobs, 1)), cores, kMaxWorkers});
}

// The tracks made so far and where they lie.
struct Tally {
    std::uint64_t tracks = 0;
    TrackExtent extent;
};

// Makes one part: finds its tracks in the one-thread order, hands each to `writer` and counts it in `tally`,
// and calls onPercent(p) at the start of each line (before the tracks found at it). `runs` is the column pass's
// scratch room, made when first needed. An exception from the source or the writer leaves the part there.
template <class Source, class Writer, class OnPercent>
void MakePart(const Source& source, const Part& part, std::optional<ColumnRuns>& runs, Writer& writer,
              Tally& tally, OnPercent& onPercent)
{
    auto onTrack = [&writer, &tally](const Track& track) {
        ++tally.tracks;
        tally.extent.add(track);
        writer.track(track);
    };
    if (part.columns) {
        if (!runs)
            runs.emplace(source.height());
        ExtractColumnTracks(source, part.first, part.last, *runs, onTrack, onPercent);
    } else {
        ExtractRowTracks(source, part.first, part.last, onTrack, onPercent);
    }
}

// What a worker made of one part.
struct Done {
    std::string bytes;
    std::vector<std::pair<std::size_t, int>> percents;  // each new percentage, after the bytes before it
    Tally tally;
    std::exception_ptr error;  // where the part ended early; its bytes are those made before
    bool handedBack = false;   // the worker ran out of memory: the part is the caller's to make
    // The handing over: part i may be made into this slot once `room` is i + 1, and is written once `made` is
    // i + 1. Each thread waits on its own slot's counter, so a part wakes only the thread waiting for it.
    std::atomic<std::uint32_t> room{0};
    std::atomic<std::uint32_t> made{0};
};

// The parts of `source` made on up to `jobs` worker threads with writers of their own, begun with the board's
// layout, and handed over in order to the caller's thread: it writes their bytes into `out`, with `percent(p)`
// interleaved as the one-thread way calls it, and adds their tracks to `tally`. Until the workers start (as the
// rule says), the caller's thread makes each part itself with `own`, the board's writer on `out`, as the
// one-thread way does, so a small board is done before threads would have started. An error met in a part is
// thrown after that part's bytes; no later part is handed over, and every worker has stopped before run()
// returns or throws. Where the system gives fewer threads, or a worker runs out of memory (an address-space
// limit), the work goes on with the workers there are, down to the caller's thread alone, and says nothing.
template <class Source, ShapeWriter Writer, class Percent>
class Relay {
public:
    Relay(const Source& source, const BoardLayout& layout, int jobs, const WorkerRule& rule, Writer& own,
          OutputSink& out, Percent& percent, Tally& tally)
        : source_(source), layout_(layout), rule_(rule), own_(own), out_(out), percent_(percent), tally_(tally),
          parts_(Split(source.width(), source.height(), rule.partPixels)),
          workerCount_(std::min({WorkersAtMost(jobs), parts_.size(),
                                 static_cast<std::size_t>(std::max<std::int64_t>(
                                     1, std::int64_t{source.width()} * source.height() /
                                            std::max<std::int64_t>(1, rule.workerPixels)))})),
          // Parts made ahead of the writing, at most: one a worker and a few more, so that a worker that falls
          // behind holds the others up little, while what is in flight stays within a few megabytes.
          window_(workerCount_ + 4), slots_(window_)
    {
        for (std::size_t i = 0; i < window_; ++i)
            slots_[i].room.store(static_cast<std::uint32_t>(i + 1));
    }

    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;
    ~Relay() { stopWorkers(); }

    void run()
    {
        const std::int32_t h = source_.height();
        const std::int32_t span = h + source_.width();
        for (std::size_t index = 0; index < parts_.size(); ++index) {
            // Decided within the rows: a caller still alone at the columns stays alone.
            if (!decided_ && !parts_[index].columns && worthStarting()) {
                startWorkers();
                decided_ = true;
            }
            if (parts_[index].columns && (index == 0 || !parts_[index - 1].columns))
                percent_(detail::Percent(h, span));  // the rows are done
            // Every worker has given up and none holds this part: the rest is made here alone.
            if (started_ && alive_.load(std::memory_order_acquire) == 0 &&
                next_.load(std::memory_order_acquire) <= index)
                started_ = false;
            index = started_ ? handOn(index) : makeAlone(index);
        }
        if (parts_.empty() || !parts_.back().columns)
            percent_(detail::Percent(h, span));
        percent_(detail::Percent(span, span));
        stopWorkers();
    }

private:

    // What a worker makes parts with: a writer, a sink and scratch room of its own.
    struct Maker {
        StringSink sink{1 << 16};
        std::optional<Writer> writer;
        std::optional<ColumnRuns> runs;
    };

    double pixelsOf(const Part& part) const
    {
        return static_cast<double>(part.last - part.first) * (part.columns ? source_.height() : source_.width());
    }

    // Whether the board, judged by the parts made so far, is large enough for the workers.
    bool worthStarting() const
    {
        const double allPixels = static_cast<double>(source_.width()) * source_.height() * 2;  // rows, then columns
        if (donePixels_ < std::min(static_cast<double>(rule_.lookPixels), allPixels / 2))
            return false;
        if (rule_.worthBytes < 0)
            return true;
        return donePixels_ > 0 && doneBytes_ * (allPixels / donePixels_) > static_cast<double>(rule_.worthBytes);
    }

    // As many as the system gives (an address-space limit may give none). The caller's own scratch room comes
    // first, so that it can make the parts that workers hand back.
    void startWorkers()
    {
        if (!ownRuns_)
            ownRuns_.emplace(source_.height());
        for (std::size_t i = 0; i < workerCount_; ++i) {
            alive_.fetch_add(1, std::memory_order_relaxed);
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                alive_.fetch_sub(1, std::memory_order_relaxed);
                break;
            } catch (const std::bad_alloc&) {
                alive_.fetch_sub(1, std::memory_order_relaxed);
                break;
            }
        }
        started_ = !threads_.empty();
    }

    // Stops and joins the workers however the writing ends: a worker still making a part finishes it.
    void stopWorkers()
    {
        stop_.store(true);
        for (Done& slot : slots_)
            GiveTurn(slot.room, kStoppedTurn);
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    // Gives part `index`'s slot to the part `window_` later.
    void freeSlot(std::size_t index)
    {
        GiveTurn(slots_[index % window_].room, static_cast<std::uint32_t>(index + window_ + 1));
    }

    // A worker: takes the next part not taken, waits for its slot, makes it there; until no part is left or the
    // writing stops.
    void work()
    {
        std::optional<Maker> maker;
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= parts_.size())
                return;
            Done& done = slots_[index % window_];
            const auto turn = static_cast<std::uint32_t>(index + 1);
            if (!AwaitTurn(done.room, turn))
                return;
            if (stop_.load(std::memory_order_relaxed))
                return;
            const bool goesOn = makeInto(maker, index, done);
            // Given up before the part is handed back, so the caller never waits for a part no one will make.
            if (!goesOn)
                alive_.fetch_sub(1, std::memory_order_acq_rel);
            done.made.store(turn, std::memory_order_release);
            WakeOne(done.made);
            if (!goesOn)
                return;
        }
    }

    // Makes part `index` into its slot: its bytes, its percentages at their places among them, its tally, and
    // the error that ended it early. Where memory for the maker or the part runs out, the part is handed back
    // untouched and the maker dropped: returns false, and the worker gives up.
    bool makeInto(std::optional<Maker>& own, std::size_t index, Done& done)
    {
        try {
            if (!own)
                own.emplace();
            Maker& maker = *own;
            StringSink& sink = maker.sink;
            if (!maker.writer) {
                // The writer's head is the board's, written once by the caller's thread.
                maker.writer.emplace(sink);
                maker.writer->begin(layout_);
                sink.clear();
            }
            const std::uint64_t start = sink.bytesTaken();
            OnProgressChange record([&](int p) {
                done.percents.emplace_back(static_cast<std::size_t>(sink.bytesTaken() - start), p);
            });
            try {
                MakePart(source_, parts_[index], maker.runs, *maker.writer, done.tally, record);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                done.error = std::current_exception();
            }
            sink.moveTextInto(done.bytes);
        } catch (const std::bad_alloc&) {
            own.reset();
            std::string().swap(done.bytes);
            std::vector<std::pair<std::size_t, int>>().swap(done.percents);
            done.tally = {};
            done.error = nullptr;
            done.handedBack = true;
            return false;
        } catch (...) {
            done.error = std::current_exception();
        }
        return true;
    }

    // Makes part `index` on the caller's thread, straight into the board's sink; a strip of columns is made whole,
    // one walk down it instead of one a part. Returns the last part made.
    std::size_t makeAlone(std::size_t index)
    {
        const std::size_t first = index;
        Part part = parts_[index];
        if (part.columns) {
            const std::int32_t stripEnd = std::min(source_.width(), (part.first / 64 + 1) * 64);
            while (index + 1 < parts_.size() && parts_[index + 1].last <= stripEnd)
                ++index;
            part.last = std::max(part.last, parts_[index].last);
        }
        next_.store(index + 1, std::memory_order_relaxed);
        const std::uint64_t start = out_.bytesTaken();
        MakePart(source_, part, ownRuns_, own_, tally_, percent_);
        donePixels_ += pixelsOf(part);
        doneBytes_ += static_cast<double>(out_.bytesTaken() - start);
        for (std::size_t i = first; i <= index; ++i)
            freeSlot(i);
        return index;
    }

    // Waits for part `index` from the workers and writes it as the one-thread way would have. Returns it.
    std::size_t handOn(std::size_t index)
    {
        Done& done = slots_[index % window_];
        const auto turn = static_cast<std::uint32_t>(index + 1);
        AwaitTurn(done.made, turn);
        if (done.handedBack) {
            done.handedBack = false;
            const std::uint64_t start = out_.bytesTaken();
            MakePart(source_, parts_[index], ownRuns_, own_, tally_, percent_);
            donePixels_ += pixelsOf(parts_[index]);
            doneBytes_ += static_cast<double>(out_.bytesTaken() - start);
            freeSlot(index);
            return index;
        }
        donePixels_ += pixelsOf(parts_[index]);
        doneBytes_ += static_cast<double>(done.bytes.size());
        const std::string_view bytes = done.bytes;
        std::size_t at = 0;
        for (const auto& [offset, p] : done.percents) {
            out_.writeThrough(bytes.substr(at, offset - at));
            at = offset;
            percent_(p);
        }
        out_.writeThrough(bytes.substr(at));
        tally_.tracks += done.tally.tracks;
        tally_.extent.add(done.tally.extent);
        if (done.error)
            std::rethrow_exception(done.error);
        // A large part's room is given back rather than kept for the next.
        if (done.bytes.capacity() > kKeptRoom)
            std::string().swap(done.bytes);
        else
            done.bytes.clear();
        done.percents.clear();
        done.tally = {};
        freeSlot(index);
        return index;
    }

    const Source& source_;
    const BoardLayout& layout_;
    const WorkerRule rule_;
    Writer& own_;
    OutputSink& out_;
    Percent& percent_;
    Tally& tally_;
    const std::vector<Part> parts_;
    const std::size_t workerCount_;
    const std::size_t window_;
    std::vector<Done> slots_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> alive_{0};  // workers started that have not given up
    bool decided_ = false;               // whether the workers were started (or tried)
    bool started_ = false;               // whether parts are handed on from workers
    std::optional<ColumnRuns> ownRuns_;
    double donePixels_ = 0;
    double doneBytes_ = 0;
};

}  // namespace tessoval::parts
