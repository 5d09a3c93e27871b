// A board's tracks found and formatted on worker threads, part by part, and handed over in order to the caller's
// thread, which alone writes the bytes, reports the percentages and meets the errors, exactly where the one-thread
// way would have.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/BoardFacts.h"
#include "conversion/Extraction.h"
#include "platform/io/OutputSink.h"

namespace tessoval::parts {

// Pixels a part covers at most, where a row or a strip of 64 columns is not longer: small enough that the parts
// in flight stay a few megabytes, large enough that handing them over costs nothing.
inline constexpr std::int64_t kPartPixels = std::int64_t{1} << 15;

// The most room a finished part's bytes keep for the next one.
inline constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

// The caller's thread makes the parts of the first kLookPixels alone, then starts the workers where the whole
// board looks larger than kWorthThreads bytes: below that, starting a dozen threads costs more than they save.
inline constexpr double kLookPixels = 1 << 16;
inline constexpr double kWorthThreads = 16 << 20;

// Pixels that pay for starting one more worker.
inline constexpr std::int64_t kWorkerPixels = std::int64_t{1} << 17;

// Rows first .. last - 1, or columns first .. last - 1.
struct Part {
    bool columns = false;
    std::int32_t first = 0;
    std::int32_t last = 0;
};

// The row parts top to bottom, then the column parts left to right: whole strips of 64 where a strip is not
// taller than a part, else 16 or 32 columns of one.
inline std::vector<Part> Split(std::int32_t width, std::int32_t height)
{
    std::vector<Part> parts;
    const std::int32_t rows = static_cast<std::int32_t>(std::max<std::int64_t>(1, kPartPixels / std::max(width, 1)));
    for (std::int32_t r = 0; r < height; r += rows)
        parts.push_back({false, r, std::min(height, r + rows)});
    // At least 16 columns: every part of a strip walks the strip's whole height.
    std::int32_t columns = static_cast<std::int32_t>(std::max<std::int64_t>(16, kPartPixels / std::max(height, 1)));
    if (columns >= 64)
        columns = columns / 64 * 64;
    else
        while (64 % columns != 0)  // never across a strip's edge
            --columns;
    for (std::int32_t c = 0; c < width; c += columns)
        parts.push_back({true, c, std::min(width, c + columns)});
    return parts;
}

// Collects what a worker's writer formats.
class MemorySink final : public OutputSink {
public:
    MemorySink() : OutputSink(1 << 16) {}
    std::string bytes;

protected:
    void drain(const char* data, std::size_t size) override { bytes.append(data, size); }
};

// What a worker made of one part.
struct Done {
    std::string bytes;
    std::vector<std::pair<std::size_t, int>> percents;  // each new percentage, after the bytes before it
    std::uint64_t tracks = 0;
    TrackExtent extent;
    std::exception_ptr error;  // where the part ended early; its bytes are those made before
    bool handedBack = false;   // the worker's memory ran out: nothing made, the caller's thread makes the part
    // The handing over: part i may be made into this slot once `room` is i + 1, and is written once `made` is
    // i + 1. Each thread waits on its own slot's counter, so a part wakes only the thread waiting for it.
    std::atomic<std::uint32_t> room{0};
    std::atomic<std::uint32_t> made{0};
};

inline void Merge(TrackExtent& into, const TrackExtent& part)
{
    into.left = std::min(into.left, part.left);
    into.bottom = std::min(into.bottom, part.bottom);
    into.right = std::max(into.right, part.right);
    into.top = std::max(into.top, part.top);
}

// Formats one track, with the texts of its pixels where the writer keeps them.
template <class Writer>
void Put(Writer& writer, const Track& track, const TrackCells& cells)
{
    if constexpr (requires { writer.track(track, cells); })
        writer.track(track, cells);
    else
        writer.track(track);
}

// Finds the tracks of one part in the one-thread order; `runs` is the column pass's scratch room, made when first
// needed.
template <class Source, class OnTrack, class OnPercent>
void ExtractPart(const Source& source, const ConversionSettings& settings, const Part& part,
                 std::optional<ColumnRuns>& runs, OnTrack&& onTrack, OnPercent&& onPercent)
{
    if (part.columns) {
        if (!runs)
            runs.emplace(source.height());
        ExtractColumnTracks(source, settings, part.first, part.last, *runs, onTrack, onPercent);
    } else {
        ExtractRowTracks(source, settings, part.first, part.last, onTrack, onPercent);
    }
}

// Runs the parts of `source` on up to `jobs` worker threads; `makeWriter(sink)` gives a writer on that sink ready
// for tracks (what it wrote there first is dropped). The caller's thread takes each part in order: `write(bytes)`
// and `percent(p)` interleaved as the one-thread way calls them, then adds its tracks and extent. An error met in
// a part is thrown after that part's bytes; no later part is handed over, and every worker has stopped before
// this returns or throws. The caller's thread makes the first parts itself, with `own`, the board's writer on
// `out` (the sink `write` writes to), and starts the workers only where the board looks large: a small board is
// done the one-thread way before threads would have started.
template <class Source, class MakeWriter, class Write, class Percent, class Writer>
void Run(const Source& source, const ConversionSettings& settings, int jobs, MakeWriter&& makeWriter, Write&& write,
         Percent&& percent, std::uint64_t& tracks, TrackExtent& extent, Writer& own, const OutputSink& out)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const std::vector<Part> parts = Split(w, h);
    // Parts made ahead of the writing, at most: one a worker and a few more, so that a worker that falls behind
    // holds the others up little, while what is in flight stays within a few megabytes.
    const std::size_t window = static_cast<std::size_t>(jobs) + 4;
    std::vector<Done> slots(window);
    for (std::size_t i = 0; i < window; ++i)
        slots[i].room.store(static_cast<std::uint32_t>(i + 1));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> alive{0};  // workers started that have not given up
    constexpr std::uint32_t kStopped = ~std::uint32_t{0};

    // Makes parts into their slots with a writer, a sink and scratch room of its own. Where memory for them or a
    // part runs out, the part is handed back untouched and the worker gives up; returns false then.
    struct Maker {
        MemorySink sink;
        std::optional<decltype(makeWriter(std::declval<OutputSink&>()))> writer;
        std::optional<ColumnRuns> runs;
    };
    auto make = [&](std::optional<Maker>& own, std::size_t index, const Part& part) {
        Done& done = slots[index % window];
        try {
            if (!own)
                own.emplace();
            Maker& maker = *own;
            MemorySink& sink = maker.sink;
            if (!maker.writer) {
                maker.writer.emplace(makeWriter(sink));
                sink.flush();
                sink.bytes.clear();
            }
            auto& writer = *maker.writer;
            const std::uint64_t before = writer.tracks();
            const std::uint64_t start = sink.bytesTaken();
            int last = -1;
            auto onPercent = [&](int p) {
                if (p != last) {
                    last = p;
                    done.percents.emplace_back(static_cast<std::size_t>(sink.bytesTaken() - start), p);
                }
            };
            auto onTrack = [&](const Track& track, const TrackCells& cells) {
                done.extent.add(track);
                Put(writer, track, cells);
            };
            try {
                ExtractPart(source, settings, part, maker.runs, onTrack, onPercent);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (...) {
                done.error = std::current_exception();
            }
            done.tracks = writer.tracks() - before;
            sink.flush();
            done.bytes.swap(sink.bytes);
            sink.bytes.clear();
        } catch (const std::bad_alloc&) {
            own.reset();
            std::string().swap(done.bytes);
            std::vector<std::pair<std::size_t, int>>().swap(done.percents);
            done.tracks = 0;
            done.extent = {};
            done.error = nullptr;
            done.handedBack = true;
            return false;
        } catch (...) {
            done.error = std::current_exception();
        }
        return true;
    };

    auto work = [&] {
        std::optional<Maker> maker;
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= parts.size())
                return;
            Done& done = slots[index % window];
            const auto turn = static_cast<std::uint32_t>(index + 1);
            for (std::uint32_t room = done.room.load(std::memory_order_acquire); room != turn;
                 room = done.room.load(std::memory_order_acquire)) {
                if (room == kStopped)
                    return;
                done.room.wait(room, std::memory_order_acquire);
            }
            if (stop.load(std::memory_order_relaxed))
                return;
            const bool goesOn = make(maker, index, parts[index]);
            // Given up before the part is handed back, so the caller never waits on a part no one will make.
            if (!goesOn)
                alive.fetch_sub(1, std::memory_order_acq_rel);
            done.made.store(turn, std::memory_order_release);
            done.made.notify_one();
            if (!goesOn)
                return;
        }
    };

    // Stops and joins the workers however the writing ends: a worker still making a part finishes it.
    struct Workers {
        std::vector<std::thread> threads;
        std::vector<Done>& slots;
        std::atomic<bool>& stop;
        ~Workers()
        {
            stop.store(true);
            for (Done& slot : slots) {
                slot.room.store(kStopped, std::memory_order_release);
                slot.room.notify_all();
            }
            for (std::thread& thread : threads)
                thread.join();
        }
    } workers{{}, slots, stop};
    const auto worthStarting = static_cast<std::size_t>(std::max<std::int64_t>(1, std::int64_t{w} * h / kWorkerPixels));
    const std::size_t count = std::min({static_cast<std::size_t>(jobs), parts.size(), worthStarting});

    // Until the workers start, the caller's thread makes each part itself with the board's writer, straight into
    // the board's sink, as the one-thread way does.
    std::optional<ColumnRuns> ownRuns;
    bool started = false;
    bool decided = false;
    const double allPixels = static_cast<double>(w) * h * 2;  // rows, then columns
    double donePixels = 0;
    double doneBytes = 0;
    const std::int32_t span = h + w;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const auto turn = static_cast<std::uint32_t>(index + 1);
        // Decided within the rows: a caller still alone at the columns stays alone.
        if (!decided && !parts[index].columns && donePixels >= std::min(kLookPixels, allPixels / 2) &&
            doneBytes * (allPixels / donePixels) > kWorthThreads) {
            // As many as the system gives (an address-space limit may give none): the work goes on with those.
            // The caller's own scratch room comes first, so that the parts workers hand back can be made here.
            if (!ownRuns)
                ownRuns.emplace(h);
            for (std::size_t i = 0; i < count; ++i) {
                alive.fetch_add(1, std::memory_order_relaxed);
                try {
                    workers.threads.emplace_back(work);
                } catch (const std::system_error&) {
                    alive.fetch_sub(1, std::memory_order_relaxed);
                    break;
                } catch (const std::bad_alloc&) {
                    alive.fetch_sub(1, std::memory_order_relaxed);
                    break;
                }
            }
            decided = true;
            started = !workers.threads.empty();
        }
        Part part = parts[index];
        const std::size_t first = index;
        Done& done = slots[index % window];
        if (part.columns && (first == 0 || !parts[first - 1].columns))
            percent(detail::Percent(h, span));  // the rows are done
        // Every worker has given up and none holds this part: the rest is made here alone.
        if (started && alive.load(std::memory_order_acquire) == 0 && next.load(std::memory_order_acquire) <= index)
            started = false;
        bool here = !started;
        if (started) {
            for (std::uint32_t made = done.made.load(std::memory_order_acquire); made != turn;
                 made = done.made.load(std::memory_order_acquire))
                done.made.wait(made, std::memory_order_acquire);
            here = done.handedBack;
            done.handedBack = false;
        }
        if (here) {
            // Alone, a strip is made whole: one walk down it instead of one a part.
            if (!started && part.columns) {
                const std::int32_t stripEnd = std::min(w, (part.first / 64 + 1) * 64);
                while (index + 1 < parts.size() && parts[index + 1].last <= stripEnd)
                    ++index;
                part.last = std::max(part.last, parts[index].last);
            }
            if (!started)
                next.store(index + 1, std::memory_order_relaxed);
            const std::uint64_t before = own.tracks();
            const std::uint64_t start = out.bytesTaken();
            int last = -1;
            auto onPercent = [&](int p) {
                if (p != last) {
                    last = p;
                    percent(p);
                }
            };
            auto onTrack = [&](const Track& track, const TrackCells& cells) {
                extent.add(track);
                Put(own, track, cells);
            };
            ExtractPart(source, settings, part, ownRuns, onTrack, onPercent);
            tracks += own.tracks() - before;
            donePixels += static_cast<double>(part.last - part.first) * (part.columns ? h : w);
            doneBytes += static_cast<double>(out.bytesTaken() - start);
            done.room.store(static_cast<std::uint32_t>(first + window + 1), std::memory_order_release);
            done.room.notify_all();
            continue;
        }
        donePixels += static_cast<double>(part.last - part.first) * (part.columns ? h : w);
        doneBytes += static_cast<double>(done.bytes.size());
        std::size_t at = 0;
        for (const auto& [offset, p] : done.percents) {
            write(std::string_view(done.bytes).substr(at, offset - at));
            at = offset;
            percent(p);
        }
        write(std::string_view(done.bytes).substr(at));
        tracks += done.tracks;
        Merge(extent, done.extent);
        if (done.error)
            std::rethrow_exception(done.error);
        // A large part's room is given back rather than kept for the next.
        if (done.bytes.capacity() > kKeptRoom)
            std::string().swap(done.bytes);
        else
            done.bytes.clear();
        done.percents.clear();
        done.tracks = 0;
        done.extent = {};
        done.room.store(static_cast<std::uint32_t>(first + window + 1), std::memory_order_release);
        done.room.notify_all();
    }
    if (parts.empty() || !parts.back().columns)
        percent(detail::Percent(h, span));
    percent(detail::Percent(span, span));
}

}  // namespace tessoval::parts
