// Track extraction: every horizontal run of ink pixels becomes a track, and so does every vertical run of three
// or more. Tracks are in pixels (columns from the left, rows from the top); the writers map them to their units.
// Private to the engine.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "shapes/Ink.h"
#include "shapes/Shapes.h"

namespace tessoval {

// A progress listener that listens to nothing.
struct NoProgress {
    void operator()(int) const noexcept {}
};

// Passes a percentage on only when it differs from the last one passed on: the one way the engine turns the
// extraction's calls into changes.
template <class Listener>
class OnProgressChange {
public:
    explicit OnProgressChange(Listener listener) : listener_(std::move(listener)) {}
    void operator()(int percent)
    {
        if (percent != last_) {
            last_ = percent;
            listener_(percent);
        }
    }

private:
    Listener listener_;
    int last_ = -1;
};

namespace detail {

// (done * 100) div (H + W), in 32-bit; a picture with no rows and no columns counts as done.
inline int Percent(std::int32_t done, std::int32_t span)
{
    return span == 0 ? 100 : static_cast<int>(done * 100 / span);
}

}  // namespace detail

// Runs both passes over `source`, one pixel read at a time. `onTrack(const Track&)` receives each track in
// emission order: rows top to bottom, left to right, then columns left to right, top to bottom.
// `onProgress(int percent)` is called before every single pixel read, the reads of the row and column just
// outside the picture included. An exception from the source ends the extraction; tracks handed on stay so.
template <class OnTrack, class OnProgress>
void ExtractTracks(const PixelSource& source, OnTrack&& onTrack, OnProgress&& onProgress)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const std::int32_t span = h + w;
    Track track;

    for (std::int32_t r = 0; r <= h; ++r) {
        bool outside = true;
        std::int32_t start = 0;
        const int percent = detail::Percent(r, span);
        for (std::int32_t c = 0; c <= w; ++c) {
            onProgress(percent);
            const bool ink = source.colour(c, r) == InkColour;
            if (ink && outside) {
                outside = false;
                start = c;
            } else if (!ink && !outside) {
                outside = true;
                track = {start, r, c - 1, r};
                onTrack(static_cast<const Track&>(track));
            }
        }
    }

    for (std::int32_t c = 0; c <= w; ++c) {
        bool outside = true;
        std::int32_t start = 0;
        const int percent = detail::Percent(h + c, span);
        for (std::int32_t r = 0; r <= h; ++r) {
            onProgress(percent);
            const bool ink = source.colour(c, r) == InkColour;
            if (ink && outside) {
                outside = false;
                start = r;
            } else if (!ink && !outside) {
                outside = true;
                if (r - start > 2) {
                    track = {c, start, c, r - 1};
                    onTrack(static_cast<const Track&>(track));
                }
            }
        }
    }
}

// A picture that hands out its ink as packed words: inkWord(row, k) holds the ink of columns 64k .. 64k+63 of
// that row (0 <= row < height), column 64k in the most significant bit; columns at or past the width are 0.
// Reading a word cannot fail.
template <class Source>
concept InkWordSource = requires(const Source& source, int row, int word) {
    { source.width() } -> std::convertible_to<std::int32_t>;
    { source.height() } -> std::convertible_to<std::int32_t>;
    { source.inkWord(row, word) } -> std::same_as<std::uint64_t>;
};

// The tracks of rows `first` .. `last` - 1 of ExtractTracksFromInkWords, in its order, with its progress calls for
// those rows.
template <InkWordSource Source, class OnTrack, class OnLineProgress>
void ExtractRowTracks(const Source& source, std::int32_t first, std::int32_t last, OnTrack&& onTrack,
                      OnLineProgress&& onLineProgress)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const std::int32_t span = h + w;
    const int words = static_cast<int>((w + 63) / 64);
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    Track track;

    for (std::int32_t r = first; r < last; ++r) {
        onLineProgress(detail::Percent(r, span));
        track.row1 = track.row2 = r;
        bool inside = false;
        std::int32_t start = 0;
        for (int k = 0; k < words; ++k) {
            const std::uint64_t ink = source.inkWord(r, k);
            // A set bit marks a column whose ink state differs from the column before it.
            std::uint64_t changes = ink ^ ((ink >> 1) | (inside ? kTop : 0));
            while (changes != 0) {
                const int bit = std::countl_zero(changes);
                changes ^= kTop >> bit;
                const std::int32_t column = k * 64 + bit;
                if (!inside) {
                    start = column;
                } else {
                    track.column1 = start;
                    track.column2 = column - 1;
                    onTrack(static_cast<const Track&>(track));
                }
                inside = !inside;
            }
        }
        if (inside) {
            track.column1 = start;
            track.column2 = w - 1;
            onTrack(static_cast<const Track&>(track));
        }
    }
}

// Where the column pass keeps the vertical runs of one strip of 64 columns while it walks down the rows.
class ColumnRuns {
public:
    struct Run {
        std::int32_t start;
        std::int32_t end;  // first row after the run
    };
    // Room for the most long runs a column can hold, left uninitialised: only what runs are found in is ever
    // touched, so a tall picture with few runs costs little memory.
    explicit ColumnRuns(std::int32_t height)
        : capacity_(static_cast<std::size_t>(height) / 4 + 2), runs_(new Run[64 * capacity_])
    {
    }
    std::size_t capacity() const { return capacity_; }
    Run* column(int bit) { return runs_.get() + static_cast<std::size_t>(bit) * capacity_; }

private:
    std::size_t capacity_;
    std::unique_ptr<Run[]> runs_;
};

// The tracks of columns `first` .. `last` - 1 of ExtractTracksFromInkWords, in its order, with its progress calls
// for those columns. `runs` is scratch room made for the source's height.
template <InkWordSource Source, class OnTrack, class OnLineProgress>
void ExtractColumnTracks(const Source& source, std::int32_t first, std::int32_t last, ColumnRuns& runs,
                         OnTrack&& onTrack, OnLineProgress&& onLineProgress)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const std::int32_t span = h + w;
    constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    Track track;

    // Columns go 64 at a time: one walk down the rows finds the vertical runs of a whole strip (of those of its
    // columns asked for), which are then handed on column by column. A run of three or more ends where a column
    // turns to background after three rows of ink; testing that on whole words keeps the walk free of branches
    // that depend on the picture.
    std::int32_t starts[64] = {};
    std::size_t counts[64] = {};
    last = std::min(last, w);
    for (int k = first / 64; k * 64 < last; ++k) {
        const int low = static_cast<int>(std::max<std::int32_t>(first - k * 64, 0));
        const int high = static_cast<int>(std::min<std::int32_t>(last - k * 64, 64));
        const std::uint64_t asked = (kAll >> low) & (high == 64 ? kAll : ~(kAll >> high));
        std::uint64_t above1 = 0;  // the ink of the rows one, two and three above
        std::uint64_t above2 = 0;
        std::uint64_t above3 = 0;
        for (std::int32_t r = 0; r <= h; ++r) {
            const std::uint64_t ink = r < h ? source.inkWord(r, k) & asked : 0;
            for (std::uint64_t rises = ink & ~above1; rises != 0;) {
                const int bit = std::countl_zero(rises);
                rises ^= kTop >> bit;
                starts[bit] = r;
            }
            for (std::uint64_t ends = ~ink & above1 & above2 & above3; ends != 0;) {
                const int bit = std::countl_zero(ends);
                ends ^= kTop >> bit;
                runs.column(bit)[counts[bit]++] = {starts[bit], r};
            }
            above3 = above2;
            above2 = above1;
            above1 = ink;
        }
        for (int bit = low; bit < high; ++bit) {
            const std::int32_t column = k * 64 + bit;
            onLineProgress(detail::Percent(h + column, span));
            track.column1 = track.column2 = column;
            const ColumnRuns::Run* columnRuns = runs.column(bit);
            for (std::size_t i = 0; i < counts[bit]; ++i) {
                track.row1 = columnRuns[i].start;
                track.row2 = columnRuns[i].end - 1;
                onTrack(static_cast<const Track&>(track));
            }
            counts[bit] = 0;
        }
    }
}

// The same tracks, in the same order, as ExtractTracks, found 64 pixels at a time. `onLineProgress(percent)`
// is called once at the start of each row and each column (outside ones included) with the value that
// ExtractTracks reports for every read of that line, before that line's tracks: the listener of choice when
// only changes of the percentage matter.
template <InkWordSource Source, class OnTrack, class OnLineProgress>
void ExtractTracksFromInkWords(const Source& source, OnTrack&& onTrack, OnLineProgress&& onLineProgress)
{
    const std::int32_t w = source.width();
    const std::int32_t h = source.height();
    const int words = static_cast<int>((w + 63) / 64);
    ExtractRowTracks(source, 0, h, onTrack, onLineProgress);
    onLineProgress(detail::Percent(h, h + w));
    if (words > 0) {
        ColumnRuns runs(h);
        ExtractColumnTracks(source, 0, w, runs, onTrack, onLineProgress);
    }
    onLineProgress(detail::Percent(h + w, h + w));
}

}  // namespace tessoval
