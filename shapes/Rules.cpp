// The rules' sweeps: every test is a disc's reach along rows of packed bits, one row at a time, each row's
// reach along the row found by doubling shifts.
#include "shapes/Rules.h"

#include "shapes/ArtworkView.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <thread>

namespace tessoval {

bool BitPlane::any() const
{
    return std::any_of(bits_.begin(), bits_.end(), [](std::uint64_t word) { return word != 0; });
}

std::uint64_t BitPlane::count() const
{
    std::uint64_t total = 0;
    for (std::uint64_t word : bits_)
        total += static_cast<std::uint64_t>(std::popcount(word));
    return total;
}

BitPlane BitPlane::inverted(int jobs) const
{
    BitPlane out(width_, height_, Unwritten{});
    const std::int32_t tail = width_ % 64;
    const std::uint64_t last = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
    constexpr std::int32_t kRows = 256;
    ForEachOnThreads((height_ + kRows - 1) / kRows, jobs, [&](int part) {
        for (std::int32_t r = part * kRows; r < std::min(height_, (part + 1) * kRows); ++r)
            for (std::int32_t k = 0; k < words_; ++k)
                out.row(r)[k] = ~row(r)[k] & (k + 1 == words_ ? last : ~std::uint64_t{0});
    });
    return out;
}

namespace {

using Word = std::uint64_t;

// Bits start .. start + 63 of a row of n words, `fill` past either end.
inline Word WordAt(const Word* row, std::int64_t n, std::int64_t start, Word fill)
{
    const std::int64_t k = start >= 0 ? start / 64 : -((-start + 63) / 64);
    const int shift = static_cast<int>(start - k * 64);
    auto get = [&](std::int64_t i) { return i < 0 || i >= n ? fill : row[i]; };
    if (shift == 0)
        return get(k);
    return (get(k) >> shift) | (get(k + 1) << (64 - shift));
}

// out[k] |= bits 64k + start .. 64k + start + 63 of a row of n words (`fill` past either end), for k in
// ka .. kb - 1: WordAt's words, the ones that lie inside the row read straight.
inline void OrShifted(const Word* __restrict row, std::int64_t n, std::int64_t start, Word fill, Word* __restrict out,
                      std::int64_t ka, std::int64_t kb)
{
    const std::int64_t q = start >= 0 ? start / 64 : -((-start + 63) / 64);
    const int shift = static_cast<int>(start - q * 64);
    const std::int64_t first = std::clamp<std::int64_t>(-q, ka, kb);
    const std::int64_t last = std::clamp<std::int64_t>(n - q - (shift != 0 ? 1 : 0), first, kb);
    for (std::int64_t k = ka; k < first; ++k)
        out[k] |= WordAt(row, n, 64 * k + start, fill);
    const Word* from = row + q;
    if (shift == 0) {
        for (std::int64_t k = first; k < last; ++k)
            out[k] |= from[k];
    } else {
        for (std::int64_t k = first; k < last; ++k)
            out[k] |= (from[k] >> shift) | (from[k + 1] << (64 - shift));
    }
    for (std::int64_t k = last; k < kb; ++k)
        out[k] |= WordAt(row, n, 64 * k + start, fill);
}

// Reusable rows for WindowOr.
struct RowScratch {
    std::vector<Word> run;
    std::vector<Word> moved;
    explicit RowScratch(std::size_t n) : run(n), moved(n) {}
};

// out(u) |= OR of src(u + d) for d in lo .. hi, `fill` beyond the row.
void OrWindow(const Word* src, Word* out, std::int64_t n, std::int64_t lo, std::int64_t hi, Word fill,
              RowScratch& scratch)
{
    Word* run = scratch.run.data();
    Word* moved = scratch.moved.data();
    // run(u) = src(u + lo) first, so that what lies before the row's start is the fill, not the run's.
    for (std::int64_t k = 0; k < n; ++k)
        run[k] = WordAt(src, n, 64 * k + lo, fill);
    std::int64_t length = 1;
    const std::int64_t wanted = hi - lo + 1;
    // run(u) covers u .. u + length - 1.
    while (length * 2 <= wanted) {
        for (std::int64_t k = 0; k < n; ++k)
            moved[k] = WordAt(run, n, 64 * k + length, fill);
        for (std::int64_t k = 0; k < n; ++k)
            run[k] |= moved[k];
        length *= 2;
    }
    if (length < wanted) {
        for (std::int64_t k = 0; k < n; ++k)
            moved[k] = WordAt(run, n, 64 * k + (wanted - length), fill);
        for (std::int64_t k = 0; k < n; ++k)
            run[k] |= moved[k];
    }
    for (std::int64_t k = 0; k < n; ++k)
        out[k] |= run[k];
}

// How far along one axis, in half pixels, a disc centre of kind `a` (1: a pixel's middle, 0: its left or top
// edge) at index u lies from the square of the pixel d further on.
inline std::int64_t ToSquare(int a, std::int64_t d)
{
    if (a == 1)
        return std::max<std::int64_t>(0, 2 * (d < 0 ? -d : d) - 1);
    return d >= 0 ? 2 * d : -2 * d - 2;
}

// How far, in half pixels, that centre lies from the middle of the pixel d further on.
inline std::int64_t ToMiddle(int a, std::int64_t d)
{
    if (a == 1)
        return 2 * (d < 0 ? -d : d);
    return 2 * d + 1 < 0 ? -(2 * d + 1) : 2 * d + 1;
}

struct Interval {
    std::int64_t lo = 1;
    std::int64_t hi = 0;
    bool empty() const { return lo > hi; }
};

// For each row offset -reach .. reach, the column offsets d whose distance (in half pixels, squared, across and
// down together) passes `keep`.
template <class Keep>
std::vector<Interval> IntervalsOf(std::int64_t reach, Keep&& keep)
{
    std::vector<Interval> rows;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        Interval found;
        for (std::int64_t dx = -reach; dx <= reach; ++dx)
            if (keep(dx, dy)) {
                if (found.empty())
                    found = {dx, dx};
                else
                    found.hi = dx;
            }
        rows.push_back(found);
    }
    return rows;
}

// Threads kept for the sweeps between one call and the next: starting and joining a dozen threads costs more than
// most of the passes they run. One caller at a time has them; another (or a pass that starts passes of its own)
// starts its own threads, as before.
class SweepThreads {
public:
    ~SweepThreads()
    {
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    // Calls part(i) for i in 0 .. count - 1, on the caller's thread and count - 1 others; returns when all are done.
    void run(int count, const std::function<void(int)>& part)
    {
        std::unique_lock<std::mutex> caller(busy_, std::try_to_lock);
        if (!caller.owns_lock()) {
            std::vector<std::thread> own;
            for (int i = 1; i < count; ++i)
                own.emplace_back([&part, i] { part(i); });
            part(0);
            for (std::thread& thread : own)
                thread.join();
            return;
        }
        {
            std::unique_lock<std::mutex> hold(mutex_);
            while (static_cast<int>(threads_.size()) < count - 1)
                threads_.emplace_back([this] { serve(); });
            part_ = &part;
            count_ = count;
            next_ = 1;
            done_ = 1;
            ++round_;
        }
        wake_.notify_all();
        part(0);
        // The caller takes parts too, while the others wake.
        std::unique_lock<std::mutex> hold(mutex_);
        while (next_ < count_) {
            const int i = next_++;
            hold.unlock();
            part(i);
            hold.lock();
            ++done_;
        }
        finished_.wait(hold, [this] { return done_ == count_; });
        part_ = nullptr;
    }

private:
    void serve()
    {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [&] { return stopping_ || (round_ != seen && part_ != nullptr && next_ < count_); });
            if (stopping_)
                return;
            seen = round_;
            while (part_ != nullptr && next_ < count_) {
                const int i = next_++;
                const std::function<void(int)>* part = part_;
                hold.unlock();
                (*part)(i);
                hold.lock();
                if (++done_ == count_)
                    finished_.notify_one();
            }
        }
    }

    std::mutex busy_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* part_ = nullptr;
    int count_ = 0;
    int next_ = 0;
    int done_ = 0;
    std::uint64_t round_ = 0;
    bool stopping_ = false;
};

SweepThreads& KeptThreads()
{
    static SweepThreads threads;
    return threads;
}

// Calls work(first, last) for parts of 0 .. count on up to `jobs` threads, each part at least `least` long.
template <class Work>
void InParts(std::int32_t count, int jobs, std::int32_t least, Work&& work)
{
    const int threads = std::clamp(jobs, 1, std::max(1, count / std::max(1, least)));
    if (threads == 1) {
        work(0, count);
        return;
    }
    const std::int32_t part = (count + threads - 1) / threads;
    const int parts = static_cast<int>((count + part - 1) / part);
    KeptThreads().run(parts, [&work, part, count](int t) {
        const std::int32_t first = t * part;
        work(first, std::min(count, first + part));
    });
}

// The uncovered pixels that lie on a line of uncovered pixels, across or down, whose both ends meet the other side
// (not-material): a stroke or gap too narrow, at any angle, is crossed by such a line; the pixels a disc cannot
// reach at a sharp outer corner meet covered material on one end of both lines, and are kept out.
BitPlane Across(const BitPlane& failing, const BitPlane& material, bool outsideIsMaterial, int jobs)
{
    const std::int32_t w = failing.width();
    const std::int32_t h = failing.height();
    const std::int32_t n = failing.words();
    if (!failing.any())
        return BitPlane(w, h);
    BitPlane kept(w, h, BitPlane::Unwritten{});  // every word written by the pass down
    const std::int32_t tail = w % 64;
    const Word lastMask = tail == 0 ? ~Word{0} : (Word{1} << tail) - 1;
    const Word outside = outsideIsMaterial ? 0 : ~Word{0};  // not-material outside the picture
    // Not-material of word k of row r, the outside past the picture.
    auto off = [&](std::int32_t r, std::int32_t k) -> Word {
        if (r < 0 || r >= h || k < 0 || k >= n)
            return outside;
        const Word inside = k + 1 == n ? lastMask : ~Word{0};
        return (~material.row(r)[k] & inside) | (outside & ~inside);
    };
    // Down: a failing pixel is reached from the other side above through failing pixels, and from below; the
    // columns of one word are apart from the others'. The rows are read whole, eight words (a cache line) at a
    // time, each block of eight on its own thread.
    // Rows with no failing pixel keep nothing, and what reaches past them is only their own not-material: the
    // material of such a row is read only beside a row that fails.
    std::vector<char> fails(static_cast<std::size_t>(h) + 2, 0);  // row r at r + 1, none past either end
    for (std::int32_t r = 0; r < h; ++r) {
        const Word* row = failing.row(r);
        fails[static_cast<std::size_t>(r) + 1] = std::any_of(row, row + n, [](Word word) { return word != 0; });
    }
    auto rowFails = [&fails](std::int32_t r) { return fails[static_cast<std::size_t>(r + 1)] != 0; };
    constexpr std::int32_t kBlock = 8;
    InParts((n + kBlock - 1) / kBlock, jobs, 1, [&](std::int32_t firstBlock, std::int32_t lastBlock) {
        const std::int32_t first = firstBlock * kBlock;
        const std::int32_t last = std::min(n, lastBlock * kBlock);
        std::vector<Word> reach(static_cast<std::size_t>(last - first));
        for (std::int32_t k = first; k < last; ++k)
            reach[static_cast<std::size_t>(k - first)] = off(-1, k);
        for (std::int32_t r = 0; r < h; ++r) {
            Word* out = kept.row(r);
            if (!rowFails(r)) {
                std::fill(out + first, out + last, Word{0});
                if (rowFails(r + 1))
                    for (std::int32_t k = first; k < last; ++k)
                        reach[static_cast<std::size_t>(k - first)] = off(r, k);
                continue;
            }
            const Word* failsHere = failing.row(r);
            const Word* failsNext = rowFails(r + 1) ? failing.row(r + 1) : nullptr;
            for (std::int32_t k = first; k < last; ++k) {
                Word& at = reach[static_cast<std::size_t>(k - first)];
                if (failsHere[k] == 0) {
                    // Nothing kept here; below, only this word's not-material, read where the word below fails.
                    out[k] = 0;
                    if (failsNext != nullptr && failsNext[k] != 0)
                        at = off(r, k);
                    continue;
                }
                at &= failsHere[k];
                out[k] = at;
                at |= off(r, k);
            }
        }
        for (std::int32_t k = first; k < last; ++k)
            reach[static_cast<std::size_t>(k - first)] = off(h, k);
        for (std::int32_t up = 0; up < h; ++up) {
            const std::int32_t r = h - 1 - up;
            if (!rowFails(r)) {
                if (rowFails(r - 1))
                    for (std::int32_t k = first; k < last; ++k)
                        reach[static_cast<std::size_t>(k - first)] = off(r, k);
                continue;
            }
            const Word* failsHere = failing.row(r);
            const Word* failsNext = rowFails(r - 1) ? failing.row(r - 1) : nullptr;
            Word* out = kept.row(r);
            for (std::int32_t k = first; k < last; ++k) {
                Word& at = reach[static_cast<std::size_t>(k - first)];
                if (failsHere[k] == 0) {
                    if (failsNext != nullptr && failsNext[k] != 0)
                        at = off(r, k);
                    continue;
                }
                at &= failsHere[k];
                out[k] &= at;
                at |= off(r, k);
            }
        }
    });
    // Across: a run of failing pixels whose neighbours on both ends are not material. Runs reached from the left
    // are found by adding their first pixels to the row, whose carry clears each run so reached; from the right
    // the same on the row reversed.
    InParts(h, jobs, 64, [&](std::int32_t first, std::int32_t last) {
        const std::size_t words = static_cast<std::size_t>(n);
        std::vector<Word> offRow(words), fromLeft(words), reversed(words), reversedOff(words), fromRight(words);
        // Each run of `bits` whose left neighbour is not material (`offs`, `offLeft` the column before the first).
        auto reachedFromLeft = [n](const Word* bits, const Word* offs, Word offLeft, Word* out) {
            Word carry = 0;
            Word bitBefore = 0;
            Word offBefore = offLeft & 1;
            for (std::int32_t k = 0; k < n; ++k) {
                const Word starts = bits[k] & ~(bits[k] << 1 | bitBefore);
                const Word seeds = starts & (offs[k] << 1 | offBefore);
                bitBefore = bits[k] >> 63;
                offBefore = offs[k] >> 63;
                const Word sum = bits[k] + seeds;
                const Word carried = sum + carry;
                carry = (sum < bits[k] ? 1 : 0) | (carried < sum ? 1 : 0);
                out[k] = bits[k] & ~carried;
            }
        };
        // The row read from its right end: bit j of the result is column w - 1 - j; `fill` past its left end.
        auto reverse = [n, w](const Word* row, Word fill, Word* out) {
            for (std::int32_t k = 0; k < n; ++k)
                out[k] = ReverseBits(WordAt(row, n, std::int64_t{w} - 64 - 64 * std::int64_t{k}, fill));
        };
        // Whether column c of row r is not material, the outside past the picture.
        auto offAt = [&](std::int32_t r, std::int32_t c) {
            return c < 0 || c >= w ? (outside & 1) != 0 : !material.at(c, r);
        };
        for (std::int32_t r = first; r < last; ++r) {
            if (!rowFails(r))
                continue;
            const Word* row = failing.row(r);
            Word* out = kept.row(r);
            // A row of few failing pixels is read run by run: each run kept whose neighbours on both ends are not
            // material.
            std::int32_t set = 0;
            for (std::int32_t k = 0; k < n && set <= 2 * n; ++k)
                set += std::popcount(row[k]);
            if (set <= 2 * n) {
                std::int32_t c = 0;
                auto nextColumn = [&](std::int32_t from, bool wantSet) {
                    while (from < w) {
                        const Word word = (wantSet ? row[from / 64] : ~row[from / 64]) >> (from % 64);
                        if (word != 0)
                            return std::min(w, from + std::countr_zero(word));
                        from = (from / 64 + 1) * 64;
                    }
                    return w;
                };
                for (c = nextColumn(0, true); c < w; c = nextColumn(c, true)) {
                    const std::int32_t end = nextColumn(c, false);  // one past the run
                    if (offAt(r, c - 1) && offAt(r, end))
                        for (std::int32_t i = c; i < end; ++i)
                            out[i / 64] |= Word{1} << (i % 64);
                    c = end;
                }
                continue;
            }
            for (std::int32_t k = 0; k < n; ++k)
                offRow[static_cast<std::size_t>(k)] = off(r, k);
            reachedFromLeft(row, offRow.data(), outside, fromLeft.data());
            reverse(row, 0, reversed.data());
            reverse(offRow.data(), outside, reversedOff.data());
            reachedFromLeft(reversed.data(), reversedOff.data(), outside, fromRight.data());
            reverse(fromRight.data(), 0, reversed.data());
            for (std::int32_t k = 0; k < n; ++k)
                out[k] |= fromLeft[static_cast<std::size_t>(k)] & reversed[static_cast<std::size_t>(k)] &
                          (k + 1 == n ? lastMask : ~Word{0});
        }
    });
    return kept;
}

}  // namespace

BitPlane TooThin(const BitPlane& material, bool outsideIsMaterial, DiscRule rule, int jobs)
{
    const std::int32_t w = material.width();
    const std::int32_t h = material.height();
    if (rule.width2 <= 0 || rule.pitch2 <= 0 || w == 0 || h == 0)
        return BitPlane(w, h);
    BitPlane failing(w, h, BitPlane::Unwritten{});  // every row written by its chunk's sweep
    const __int128 w2 = rule.width2;
    const __int128 p2 = rule.pitch2;
    const std::int64_t reach =
        static_cast<std::int64_t>(std::sqrt(static_cast<double>(rule.width2) / static_cast<double>(rule.pitch2)) / 2) + 3;
    const std::int64_t pad = 2 * reach + 1;
    const std::int64_t paddedWidth = w + 2 * pad;
    const std::int64_t n = (paddedWidth + 63) / 64;
    const std::int64_t paddedHeight = h + 2 * pad;
    const Word outsideOff = outsideIsMaterial ? 0 : ~Word{0};  // "not material" outside

    // Not-material, padded on every side.
    // Each padded row filled and the material's rows set in it on the threads, which touch the rows first.
    const std::unique_ptr<Word[]> off(new Word[static_cast<std::size_t>(n * paddedHeight)]);
    InParts(static_cast<std::int32_t>(paddedHeight), jobs, 64, [&](std::int32_t firstRow, std::int32_t lastRow) {
        for (std::int32_t padded = firstRow; padded < lastRow; ++padded) {
            Word* out = off.get() + std::int64_t{padded} * n;
            std::fill(out, out + n, outsideOff);
            const std::int64_t r = padded - pad;
            if (r < 0 || r >= h)
                continue;
            const Word* in = material.row(static_cast<std::int32_t>(r));
            for (std::int64_t c = 0; c < w; c += 64) {
                const std::int64_t at = c + pad;
                const int count = static_cast<int>(std::min<std::int64_t>(64, w - c));
                const Word keep = count == 64 ? ~Word{0} : (Word{1} << count) - 1;
                const Word bits = ~in[c / 64] & keep;
                // Clear the count columns from `at`, then set the not-material ones.
                for (int part = 0; part < 2; ++part) {
                    const std::int64_t k = at / 64 + part;
                    const int shift = static_cast<int>(at % 64);
                    if (part == 1 && shift == 0)
                        break;
                    const Word mask = part == 0 ? keep << shift : keep >> (64 - shift);
                    const Word value = part == 0 ? bits << shift : bits >> (64 - shift);
                    out[k] = (out[k] & ~mask) | value;
                }
            }
        }
    });

    // The four kinds of centre: (across, down), 1 a pixel's middle, 0 its edge.
    struct Kind {
        std::vector<Interval> blocked;  // background pixels that keep a centre's disc out, by row offset
        std::vector<Interval> covered;  // pixel middles a centre's disc covers, by row offset
    };
    Kind kinds[2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            kinds[a][b].blocked = IntervalsOf(reach, [&](std::int64_t dx, std::int64_t dy) {
                const std::int64_t x = ToSquare(a, dx);
                const std::int64_t y = ToSquare(b, dy);
                return p2 * (x * x + y * y) < w2;
            });
            kinds[a][b].covered = IntervalsOf(reach, [&](std::int64_t dx, std::int64_t dy) {
                const std::int64_t x = ToMiddle(a, dx);
                const std::int64_t y = ToMiddle(b, dy);
                return p2 * (x * x + y * y) <= w2;
            });
        }

    // Windows of a row are read from a table of its runs: level j holds, at u, the OR of the row's u .. u + 2^j - 1,
    // so any window lo .. hi is two reads of one level.
    std::int64_t longest = 1;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (const std::vector<Interval>* spans : {&kinds[a][b].blocked, &kinds[a][b].covered})
                for (const Interval& span : *spans)
                    if (!span.empty())
                        longest = std::max(longest, span.hi - span.lo + 1);
    int levels = 1;
    while ((std::int64_t{1} << levels) <= longest)
        ++levels;
    const std::size_t words = static_cast<std::size_t>(n);
    // Level j + 1 of `count` rows from level j, `fill` past a row's end, in words ka .. kb - 1.
    auto buildLevels = [&](std::vector<Word>& table, std::int64_t count, Word fill, std::int64_t ka, std::int64_t kb) {
        const std::size_t level = static_cast<std::size_t>(count) * words;
        for (int j = 0; j + 1 < levels; ++j) {
            const Word* from = table.data() + static_cast<std::size_t>(j) * level;
            Word* to = table.data() + static_cast<std::size_t>(j + 1) * level;
            const std::int64_t step = std::int64_t{1} << j;
            for (std::int64_t i = 0; i < count; ++i) {
                const Word* row = from + static_cast<std::size_t>(i) * words;
                Word* out = to + static_cast<std::size_t>(i) * words;
                std::copy(row + ka, row + kb, out + ka);
                OrShifted(row, n, step, fill, out, ka, kb);
            }
        }
    };
    // out(u) |= the OR of row(u + lo .. u + hi), from the table of `count` rows, row i.
    auto orWindow = [&](const std::vector<Word>& table, std::int64_t count, std::int64_t i, const Interval& span,
                        Word fill, Word* out, std::int64_t ka, std::int64_t kb) {
        const std::int64_t length = span.hi - span.lo + 1;
        int j = 0;
        while ((std::int64_t{2} << j) <= length)
            ++j;
        const Word* row = table.data() + (static_cast<std::size_t>(j) * static_cast<std::size_t>(count) +
                                          static_cast<std::size_t>(i)) * words;
        const std::int64_t second = span.hi - (std::int64_t{1} << j) + 1;
        OrShifted(row, n, span.lo, fill, out, ka, kb);
        OrShifted(row, n, second, fill, out, ka, kb);
    };

    // Each window a pass reads, once a row: for each kind of centre across, the blocked spans of both kinds down;
    // for each kind, its covered spans as the centres' offsets. `at` gives a row offset's window, -1 for none.
    struct Windows {
        std::vector<Interval> spans;
        std::vector<int> at;
        int add(const Interval& span)
        {
            if (span.empty())
                return -1;
            for (std::size_t j = 0; j < spans.size(); ++j)
                if (spans[j].lo == span.lo && spans[j].hi == span.hi)
                    return static_cast<int>(j);
            spans.push_back(span);
            return static_cast<int>(spans.size()) - 1;
        }
    };
    const std::size_t offsets = static_cast<std::size_t>(2 * reach + 1);
    Windows blockedOf[2];
    Windows coveredOf[4];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (std::size_t d = 0; d < offsets; ++d) {
                blockedOf[a].at.push_back(blockedOf[a].add(kinds[a][b].blocked[d]));
                const Interval& span = kinds[a][b].covered[d];
                coveredOf[2 * a + b].at.push_back(
                    coveredOf[2 * a + b].add(span.empty() ? span : Interval{-span.hi, -span.lo}));
            }

    // Chunks of rows, each taken by the next thread free (lettering leaves whole chunks blank, so equal shares of
    // rows are not equal shares of work), each thread with its own tables. Up to 128 rows a chunk, as many chunks
    // as a whole number a thread, so that art busy everywhere still ends on every thread at once.
    const int threads = std::clamp(jobs, 1, std::max(1, (h + 63) / 64));
    const std::int32_t rounds = (h + 128 * threads - 1) / (128 * threads);
    const std::int32_t kChunk = (h + threads * rounds - 1) / (threads * rounds);
    const std::int32_t chunks = (h + kChunk - 1) / kChunk;
    std::atomic<std::int32_t> nextChunk{0};
    auto sweep = [&] {
        std::vector<Word> offTable, validTable, windowRows, coveredWindowRows;
        std::vector<Word> coveredRows(static_cast<std::size_t>(kChunk) * words);
        for (;;) {
            const std::int32_t taken = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (taken >= chunks)
                break;
            const std::int32_t chunk = taken * kChunk;
            const std::int32_t chunkEnd = std::min(h, chunk + kChunk);
            // Centres of padded rows chunk + pad - reach .. chunkEnd + pad + reach - 1, from the not-material
            // rows a reach further either way.
            const std::int64_t rows = (chunkEnd - chunk) + 2 * reach;
            const std::int64_t offTop = chunk + pad - 2 * reach;
            const std::int64_t offRows = rows + 2 * reach;
            // Only the words near where the material is mixed can fail: uniform ground around art (no material,
            // or for gaps all of it, as outside the picture) is met by every disc or holds nothing to fail.
            std::int64_t mixedFirst = n;
            std::int64_t mixedLast = -1;
            for (std::int64_t i = 0; i < offRows; ++i) {
                const Word* row = off.get() + (offTop + i) * n;
                for (std::int64_t k = 0; k < n; ++k)
                    if (row[k] != ~Word{0} && !(outsideIsMaterial && row[k] == 0)) {
                        mixedFirst = std::min(mixedFirst, k);
                        mixedLast = std::max(mixedLast, k);
                    }
            }
            for (std::int32_t r = chunk; r < chunkEnd; ++r)
                std::fill(failing.row(r), failing.row(r) + failing.words(), Word{0});
            if (mixedLast < 0)
                continue;
            const std::int64_t margin = (2 * reach + 63) / 64 + levels + 2;
            const std::int64_t outA = std::max<std::int64_t>(0, mixedFirst - margin);
            const std::int64_t outB = std::min<std::int64_t>(n, mixedLast + 1 + margin);
            const std::int64_t validA = std::max<std::int64_t>(0, outA - margin);
            const std::int64_t validB = std::min<std::int64_t>(n, outB + margin);
            const std::int64_t offA = std::max<std::int64_t>(0, validA - margin);
            const std::int64_t offB = std::min<std::int64_t>(n, validB + margin);
            // Level 0 is copied whole; each level above is made, and read, only well inside its words' range (a
            // margin of more than a word a level), so what lies beyond from an earlier chunk is never read.
            offTable.resize(static_cast<std::size_t>(levels * offRows) * words);
            std::copy(off.get() + offTop * n, off.get() + (offTop + offRows) * n, offTable.begin());
            buildLevels(offTable, offRows, outsideOff, offA, offB);
            std::fill(coveredRows.begin(), coveredRows.end(), Word{0});
            for (int a = 0; a < 2; ++a) {
                // The blocked windows of every not-material row, for both kinds down.
                const Windows& blockedWindows = blockedOf[a];
                windowRows.resize(blockedWindows.spans.size() * static_cast<std::size_t>(offRows) * words);
                for (std::size_t j = 0; j < blockedWindows.spans.size(); ++j)
                    for (std::int64_t t = 0; t < offRows; ++t) {
                        Word* out = windowRows.data() + (j * static_cast<std::size_t>(offRows) + static_cast<std::size_t>(t)) * words;
                        std::fill(out + validA, out + validB, Word{0});
                        orWindow(offTable, offRows, t, blockedWindows.spans[j], outsideOff, out, validA, validB);
                    }
                for (int b = 0; b < 2; ++b) {
                    const int kind = 2 * a + b;
                    // Level 0 is zeroed whole and written in validA .. validB; each level above is made, and
                    // read, only well inside that range.
                    validTable.resize(static_cast<std::size_t>(levels * rows) * words);
                    std::fill(validTable.begin(), validTable.begin() + static_cast<std::ptrdiff_t>(rows * n), Word{0});
                    for (std::int64_t i = 0; i < rows; ++i) {
                        Word* out = validTable.data() + static_cast<std::size_t>(i) * words;
                        for (std::size_t d = 0; d < offsets; ++d) {
                            const int j = blockedWindows.at[static_cast<std::size_t>(b) * offsets + d];
                            if (j < 0)
                                continue;
                            const Word* from = windowRows.data() +
                                               (static_cast<std::size_t>(j) * static_cast<std::size_t>(offRows) +
                                                static_cast<std::size_t>(i) + d) * words;
                            for (std::int64_t k = validA; k < validB; ++k)
                                out[k] |= from[k];
                        }
                        for (std::int64_t k = validA; k < validB; ++k)
                            out[k] = ~out[k];
                    }
                    buildLevels(validTable, rows, 0, validA, validB);
                    // The covered windows of every row of centres, then each pixel row's OR of them.
                    const Windows& coveredWindows = coveredOf[kind];
                    coveredWindowRows.resize(coveredWindows.spans.size() * static_cast<std::size_t>(rows) * words);
                    for (std::size_t j = 0; j < coveredWindows.spans.size(); ++j)
                        for (std::int64_t i = 0; i < rows; ++i) {
                            Word* out = coveredWindowRows.data() + (j * static_cast<std::size_t>(rows) + static_cast<std::size_t>(i)) * words;
                            std::fill(out + outA, out + outB, Word{0});
                            orWindow(validTable, rows, i, coveredWindows.spans[j], 0, out, outA, outB);
                        }
                    for (std::int32_t r = chunk; r < chunkEnd; ++r) {
                        Word* covered = coveredRows.data() + static_cast<std::size_t>(r - chunk) * words;
                        const std::int64_t i = r - chunk + reach;  // the row's centres in the tables
                        for (std::size_t e = 0; e < offsets; ++e) {
                            const int j = coveredWindows.at[e];
                            if (j < 0)
                                continue;
                            // Row offset ey = e - reach: the centres of row i - ey.
                            const Word* from = coveredWindowRows.data() +
                                               (static_cast<std::size_t>(j) * static_cast<std::size_t>(rows) +
                                                static_cast<std::size_t>(i + reach - static_cast<std::int64_t>(e))) * words;
                            for (std::int64_t k = outA; k < outB; ++k)
                                covered[k] |= from[k];
                        }
                    }
                }
            }
            for (std::int32_t r = chunk; r < chunkEnd; ++r) {
                const Word* covered = coveredRows.data() + static_cast<std::size_t>(r - chunk) * words;
                Word* out = failing.row(r);
                const Word* in = material.row(r);
                for (std::int32_t k = 0; k < failing.words(); ++k) {
                    const std::int64_t at = (64 * std::int64_t{k} + pad) / 64;
                    // Words past the row's end hold only bits past the picture's.
                    if (at >= outA && (at + 1 < outB || at + 1 >= n))
                        out[k] = in[k] & ~WordAt(covered, n, 64 * std::int64_t{k} + pad, 0);
                }
            }
        }
    };

    if (threads == 1)
        sweep();
    else
        KeptThreads().run(threads, [&sweep](int) { sweep(); });
    BitPlane kept = Across(failing, material, outsideIsMaterial, jobs);
    return kept;
}

void ForEachOnThreads(int count, int jobs, const std::function<void(int)>& work)
{
    const int threads = std::clamp(jobs, 1, std::max(1, count));
    if (threads == 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    const int part = (count + threads - 1) / threads;
    KeptThreads().run((count + part - 1) / part, [&work, part, count](int t) {
        for (int i = t * part; i < std::min(count, (t + 1) * part); ++i)
            work(i);
    });
}

Places FindPlaces(const BitPlane& failing, std::size_t kept)
{
    struct Run {
        std::int32_t start;
        std::int32_t end;  // inclusive
        std::int32_t label;
    };
    std::vector<std::int32_t> parent;
    std::vector<PlaceBox> boxes;
    std::vector<std::uint64_t> order;  // when each place was first met: the order of first pixels
    std::vector<std::uint32_t> stamp;
    std::vector<std::int32_t> unused;
    std::uint64_t next = 0;
    std::uint32_t rowStamp = 0;
    Places places;
    std::vector<std::pair<std::uint64_t, PlaceBox>> firstOnes;

    auto find = [&](std::int32_t x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            const std::int32_t up = parent[static_cast<std::size_t>(x)];
            parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(up)];
            x = up;
        }
        return x;
    };
    auto grow = [&](PlaceBox& box, const PlaceBox& more) {
        box.left = std::min(box.left, more.left);
        box.top = std::min(box.top, more.top);
        box.right = std::max(box.right, more.right);
        box.bottom = std::max(box.bottom, more.bottom);
    };
    auto finished = [&](std::int32_t root) {
        ++places.count;
        const std::uint64_t when = order[static_cast<std::size_t>(root)];
        if (firstOnes.size() < kept || (kept > 0 && when < firstOnes.back().first)) {
            auto at = std::lower_bound(firstOnes.begin(), firstOnes.end(), when,
                                       [](const auto& item, std::uint64_t value) { return item.first < value; });
            firstOnes.insert(at, {when, boxes[static_cast<std::size_t>(root)]});
            if (firstOnes.size() > kept)
                firstOnes.pop_back();
        }
    };

    std::vector<Run> previous;
    std::vector<Run> current;
    std::vector<std::int32_t> touched;  // labels of the previous row and those made in this one
    for (std::int32_t r = 0; r <= failing.height(); ++r) {
        current.clear();
        if (r < failing.height()) {
            const Word* row = failing.row(r);
            const std::int32_t w = failing.width();
            // The next column from c whose bit is `set`, or w.
            auto next = [&](std::int32_t c, bool set) {
                while (c < w) {
                    const Word word = (set ? row[c / 64] : ~row[c / 64]) >> (c % 64);
                    if (word != 0)
                        return std::min(w, c + std::countr_zero(word));
                    c = (c / 64 + 1) * 64;
                }
                return w;
            };
            for (std::int32_t c = next(0, true); c < w; c = next(c, true)) {
                const std::int32_t end = next(c, false);
                current.push_back({c, end - 1, -1});
                c = end;
            }
        }
        ++rowStamp;
        touched.clear();
        for (const Run& run : previous)
            touched.push_back(run.label);
        std::size_t j = 0;
        for (Run& run : current) {
            while (j < previous.size() && previous[j].end < run.start - 1)
                ++j;
            std::int32_t label = -1;
            for (std::size_t q = j; q < previous.size() && previous[q].start <= run.end + 1; ++q) {
                const std::int32_t other = find(previous[q].label);
                if (label < 0) {
                    label = other;
                } else if (other != label) {
                    const bool keepLabel = order[static_cast<std::size_t>(label)] < order[static_cast<std::size_t>(other)];
                    const std::int32_t winner = keepLabel ? label : other;
                    const std::int32_t loser = keepLabel ? other : label;
                    parent[static_cast<std::size_t>(loser)] = winner;
                    grow(boxes[static_cast<std::size_t>(winner)], boxes[static_cast<std::size_t>(loser)]);
                    label = winner;
                }
            }
            const PlaceBox box{run.start, r, run.end, r};
            if (label < 0) {
                if (!unused.empty()) {
                    label = unused.back();
                    unused.pop_back();
                } else {
                    label = static_cast<std::int32_t>(parent.size());
                    parent.push_back(0);
                    boxes.emplace_back();
                    order.push_back(0);
                    stamp.push_back(0);
                }
                parent[static_cast<std::size_t>(label)] = label;
                boxes[static_cast<std::size_t>(label)] = box;
                order[static_cast<std::size_t>(label)] = next++;
                touched.push_back(label);
            } else {
                grow(boxes[static_cast<std::size_t>(label)], box);
            }
            run.label = label;
        }
        for (Run& run : current) {
            run.label = find(run.label);
            stamp[static_cast<std::size_t>(run.label)] = rowStamp;
        }
        // A label no run of this row reaches is done: a root is a finished place; every such slot is freed once.
        for (std::int32_t label : touched) {
            const auto x = static_cast<std::size_t>(label);
            if (stamp[x] == rowStamp || parent[x] == -1)
                continue;
            if (parent[x] == label)
                finished(label);
            parent[x] = -1;
            unused.push_back(label);
        }
        previous.swap(current);
    }
    for (const auto& item : firstOnes)
        places.first.push_back(item.second);
    return places;
}

namespace {

// The places of rows first .. last - 1 of a plane, labelled as FindPlaces labels them, apart from those that
// touch the strip's first row or reach its last: those are left open, for the strips around to join.
struct StripPlaces {
    struct Open {
        std::uint64_t order = 0;  // when it was first met in the strip
        PlaceBox box;
    };
    struct Run {
        std::int32_t start;
        std::int32_t end;  // inclusive
        std::int32_t open;  // its place among `open`
    };
    std::uint64_t closed = 0;                                     // places wholly inside
    std::vector<std::pair<std::uint64_t, PlaceBox>> firstClosed;  // the first `kept` of them, in order
    std::vector<Open> open;
    std::vector<Run> top;     // the runs of the first row
    std::vector<Run> bottom;  // the runs of the last row
};

StripPlaces LabelStrip(const BitPlane& failing, std::int32_t first, std::int32_t last, std::size_t kept)
{
    struct Run {
        std::int32_t start;
        std::int32_t end;  // inclusive
        std::int32_t label;
    };
    StripPlaces strip;
    std::vector<std::int32_t> parent;
    std::vector<PlaceBox> boxes;
    std::vector<std::uint64_t> order;
    std::vector<std::uint32_t> stamp;
    std::vector<std::int32_t> unused;
    std::uint64_t next = 0;
    std::uint32_t rowStamp = 0;
    // The labels of the first row's runs, 0 .. pinned - 1, are never freed: every place that touches the first row
    // has one of them as its root (they were met first), so each first-row run still finds its place at the end.
    std::int32_t pinned = 0;

    auto find = [&](std::int32_t x) {
        while (parent[static_cast<std::size_t>(x)] != x) {
            const std::int32_t up = parent[static_cast<std::size_t>(x)];
            parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(up)];
            x = up;
        }
        return x;
    };
    auto grow = [&](PlaceBox& box, const PlaceBox& more) {
        box.left = std::min(box.left, more.left);
        box.top = std::min(box.top, more.top);
        box.right = std::max(box.right, more.right);
        box.bottom = std::max(box.bottom, more.bottom);
    };
    auto finished = [&](std::int32_t root) {
        ++strip.closed;
        auto& firstOnes = strip.firstClosed;
        const std::uint64_t when = order[static_cast<std::size_t>(root)];
        if (firstOnes.size() < kept || (kept > 0 && when < firstOnes.back().first)) {
            auto at = std::lower_bound(firstOnes.begin(), firstOnes.end(), when,
                                       [](const auto& item, std::uint64_t value) { return item.first < value; });
            firstOnes.insert(at, {when, boxes[static_cast<std::size_t>(root)]});
            if (firstOnes.size() > kept)
                firstOnes.pop_back();
        }
    };

    std::vector<Run> previous;
    std::vector<Run> current;
    std::vector<std::int32_t> touched;
    const std::int32_t w = failing.width();
    for (std::int32_t r = first; r < last; ++r) {
        current.clear();
        const Word* row = failing.row(r);
        auto nextColumn = [&](std::int32_t c, bool set) {
            while (c < w) {
                const Word word = (set ? row[c / 64] : ~row[c / 64]) >> (c % 64);
                if (word != 0)
                    return std::min(w, c + std::countr_zero(word));
                c = (c / 64 + 1) * 64;
            }
            return w;
        };
        for (std::int32_t c = nextColumn(0, true); c < w; c = nextColumn(c, true)) {
            const std::int32_t end = nextColumn(c, false);
            current.push_back({c, end - 1, -1});
            c = end;
        }
        ++rowStamp;
        touched.clear();
        for (const Run& run : previous)
            touched.push_back(run.label);
        std::size_t j = 0;
        for (Run& run : current) {
            while (j < previous.size() && previous[j].end < run.start - 1)
                ++j;
            std::int32_t label = -1;
            for (std::size_t q = j; q < previous.size() && previous[q].start <= run.end + 1; ++q) {
                const std::int32_t other = find(previous[q].label);
                if (label < 0) {
                    label = other;
                } else if (other != label) {
                    const bool keepLabel = order[static_cast<std::size_t>(label)] < order[static_cast<std::size_t>(other)];
                    const std::int32_t winner = keepLabel ? label : other;
                    const std::int32_t loser = keepLabel ? other : label;
                    parent[static_cast<std::size_t>(loser)] = winner;
                    grow(boxes[static_cast<std::size_t>(winner)], boxes[static_cast<std::size_t>(loser)]);
                    label = winner;
                }
            }
            const PlaceBox box{run.start, r, run.end, r};
            if (label < 0) {
                if (!unused.empty()) {
                    label = unused.back();
                    unused.pop_back();
                } else {
                    label = static_cast<std::int32_t>(parent.size());
                    parent.push_back(0);
                    boxes.emplace_back();
                    order.push_back(0);
                    stamp.push_back(0);
                }
                parent[static_cast<std::size_t>(label)] = label;
                boxes[static_cast<std::size_t>(label)] = box;
                order[static_cast<std::size_t>(label)] = next++;
                touched.push_back(label);
            } else {
                grow(boxes[static_cast<std::size_t>(label)], box);
            }
            run.label = label;
        }
        if (r == first)
            pinned = static_cast<std::int32_t>(current.size());
        for (Run& run : current) {
            run.label = find(run.label);
            stamp[static_cast<std::size_t>(run.label)] = rowStamp;
        }
        for (std::int32_t label : touched) {
            const auto x = static_cast<std::size_t>(label);
            if (stamp[x] == rowStamp || parent[x] == -1 || label < pinned)
                continue;
            if (parent[x] == label)
                finished(label);
            parent[x] = -1;
            unused.push_back(label);
        }
        if (r == first)
            strip.top.assign(current.size(), {});
        previous.swap(current);
        if (r == first)
            for (std::size_t i = 0; i < previous.size(); ++i)
                strip.top[i] = {previous[i].start, previous[i].end, static_cast<std::int32_t>(i)};
    }
    // Each open place once, by its root.
    std::vector<std::int32_t> openOf(parent.size(), -1);
    auto openAt = [&](std::int32_t label) {
        const std::int32_t root = find(label);
        std::int32_t& id = openOf[static_cast<std::size_t>(root)];
        if (id < 0) {
            id = static_cast<std::int32_t>(strip.open.size());
            strip.open.push_back({order[static_cast<std::size_t>(root)], boxes[static_cast<std::size_t>(root)]});
        }
        return id;
    };
    for (StripPlaces::Run& run : strip.top)
        run.open = openAt(run.open);
    for (const Run& run : previous)
        strip.bottom.push_back({run.start, run.end, openAt(run.label)});
    return strip;
}

}  // namespace

Places FindPlaces(const BitPlane& failing, std::size_t kept, int jobs)
{
    const std::int32_t h = failing.height();
    const int strips = std::clamp(jobs, 1, std::max(1, h / 256));
    if (strips == 1)
        return FindPlaces(failing, kept);
    std::vector<StripPlaces> parts(static_cast<std::size_t>(strips));
    const std::int32_t rows = (h + strips - 1) / strips;
    KeptThreads().run(strips, [&parts, &failing, rows, h, kept](int s) {
        const std::int32_t first = std::min(h, s * rows);
        const std::int32_t last = std::min(h, first + rows);
        parts[static_cast<std::size_t>(s)] = LabelStrip(failing, first, last, kept);
    });
    // The open places of every strip, joined across each seam where runs meet through an edge or a corner; each
    // keyed by its strip and its order there, which is the order of first pixels over the whole plane.
    struct Node {
        std::int32_t parent;
        std::pair<std::size_t, std::uint64_t> key;
        PlaceBox box;
    };
    std::vector<Node> nodes;
    std::vector<std::size_t> base;
    for (std::size_t s = 0; s < parts.size(); ++s) {
        base.push_back(nodes.size());
        for (const StripPlaces::Open& open : parts[s].open)
            nodes.push_back({static_cast<std::int32_t>(nodes.size()), {s, open.order}, open.box});
    }
    auto find = [&nodes](std::int32_t x) {
        while (nodes[static_cast<std::size_t>(x)].parent != x) {
            const std::int32_t up = nodes[static_cast<std::size_t>(x)].parent;
            nodes[static_cast<std::size_t>(x)].parent = nodes[static_cast<std::size_t>(up)].parent;
            x = up;
        }
        return x;
    };
    for (std::size_t s = 0; s + 1 < parts.size(); ++s) {
        const std::vector<StripPlaces::Run>& above = parts[s].bottom;
        const std::vector<StripPlaces::Run>& below = parts[s + 1].top;
        std::size_t j = 0;
        for (const StripPlaces::Run& run : below) {
            while (j < above.size() && above[j].end < run.start - 1)
                ++j;
            for (std::size_t q = j; q < above.size() && above[q].start <= run.end + 1; ++q) {
                const std::int32_t a = find(static_cast<std::int32_t>(base[s]) + above[q].open);
                const std::int32_t b = find(static_cast<std::int32_t>(base[s + 1]) + run.open);
                if (a == b)
                    continue;
                Node& one = nodes[static_cast<std::size_t>(a)];
                Node& other = nodes[static_cast<std::size_t>(b)];
                Node& winner = one.key < other.key ? one : other;
                Node& loser = one.key < other.key ? other : one;
                loser.parent = winner.parent;
                winner.box.left = std::min(winner.box.left, loser.box.left);
                winner.box.top = std::min(winner.box.top, loser.box.top);
                winner.box.right = std::max(winner.box.right, loser.box.right);
                winner.box.bottom = std::max(winner.box.bottom, loser.box.bottom);
            }
        }
    }
    Places places;
    std::vector<std::pair<std::pair<std::size_t, std::uint64_t>, PlaceBox>> candidates;
    for (std::size_t s = 0; s < parts.size(); ++s) {
        places.count += parts[s].closed;
        for (const auto& [when, box] : parts[s].firstClosed)
            candidates.push_back({{s, when}, box});
    }
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].parent == static_cast<std::int32_t>(i)) {
            ++places.count;
            candidates.push_back({nodes[i].key, nodes[i].box});
        }
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < candidates.size() && i < kept; ++i)
        places.first.push_back(candidates[i].second);
    return places;
}

std::uint64_t InsideCorners(const BitPlane& ink)
{
    const std::int32_t w = ink.width();
    const std::int32_t h = ink.height();
    const std::int32_t n = (w + 1 + 63) / 64;  // corner columns 0 .. w
    std::vector<Word> zero(static_cast<std::size_t>(n), 0);
    auto rowOf = [&](std::int32_t r) -> const Word* {
        return r < 0 || r >= h ? zero.data() : ink.row(r);
    };
    auto word = [&](const Word* row, std::int32_t k) { return k < ink.words() ? row[k] : Word{0}; };
    std::uint64_t count = 0;
    for (std::int32_t r = 0; r <= h; ++r) {
        const Word* above = rowOf(r - 1);
        const Word* below = rowOf(r);
        for (std::int32_t k = 0; k < n; ++k) {
            // Corner c's pixels: c - 1 and c of the rows above and below.
            const Word b = word(above, k);
            const Word d = word(below, k);
            const Word a = (b << 1) | (k > 0 ? word(above, k - 1) >> 63 : 0);
            const Word c = (d << 1) | (k > 0 ? word(below, k - 1) >> 63 : 0);
            const Word three = (a & b & c & ~d) | (a & b & ~c & d) | (a & ~b & c & d) | (~a & b & c & d);
            count += static_cast<std::uint64_t>(std::popcount(three));
        }
    }
    return count;
}

BitPlane Pinches(const BitPlane& ink, int jobs)
{
    const std::int32_t w = ink.width();
    const std::int32_t h = ink.height();
    BitPlane out(w, h);
    const std::int32_t n = ink.words();
    const std::int32_t tail = w % 64;
    const Word lastMask = tail == 0 ? ~Word{0} : (Word{1} << tail) - 1;
    // Each part writes its own rows: the pairs of rows on its edges are looked at by both parts beside them.
    constexpr std::int32_t kRows = 256;
    ForEachOnThreads((h + kRows - 1) / kRows, jobs, [&](int part) {
        const std::int32_t first = part * kRows;
        const std::int32_t last = std::min(h, first + kRows);
        for (std::int32_t r = std::max(1, first); r < std::min(h, last + 1); ++r) {
            const Word* above = ink.row(r - 1);
            const Word* below = ink.row(r);
            const bool upMine = r - 1 >= first;
            const bool downMine = r < last;
            for (std::int32_t k = 0; k < n; ++k) {
                // Corner c + 1 for bit c: its pixels c and c + 1 of both rows.
                const Word b = above[k];
                const Word d = below[k];
                const Word bNext = (above[k] >> 1) | (k + 1 < n ? above[k + 1] << 63 : 0);
                const Word dNext = (below[k] >> 1) | (k + 1 < n ? below[k + 1] << 63 : 0);
                const Word inside = (k + 1 == n ? lastMask >> 1 : ~Word{0});
                const Word falling = b & dNext & ~bNext & ~d & inside;  // ink top-left and bottom-right
                const Word rising = bNext & d & ~b & ~dNext & inside;   // ink top-right and bottom-left
                // falling: background at (c + 1, r - 1) and (c, r); rising: at (c, r - 1) and (c + 1, r).
                if (upMine) {
                    Word* up = out.row(r - 1);
                    up[k] |= rising | falling << 1;
                    if (k + 1 < n)
                        up[k + 1] |= falling >> 63;
                }
                if (downMine) {
                    Word* down = out.row(r);
                    down[k] |= falling | rising << 1;
                    if (k + 1 < n)
                        down[k + 1] |= rising >> 63;
                }
            }
        }
    });
    return out;
}

BitPlane Grown(const BitPlane& ink, std::int64_t margin, std::int64_t pitch)
{
    const std::int32_t w = ink.width();
    const std::int32_t h = ink.height();
    if (margin * 2 < pitch || pitch <= 0)
        return ink;
    BitPlane out(w, h);
    const std::int64_t reach = margin / pitch + 1;
    const __int128 limit = static_cast<__int128>(2 * margin) * (2 * margin);
    const __int128 p2 = static_cast<__int128>(pitch) * pitch;
    const std::vector<Interval> spans = IntervalsOf(reach, [&](std::int64_t dx, std::int64_t dy) {
        const std::int64_t x = ToSquare(1, dx);
        const std::int64_t y = ToSquare(1, dy);
        return p2 * (x * x + y * y) <= limit;
    });
    RowScratch scratch(static_cast<std::size_t>(ink.words()));
    for (std::int32_t r = 0; r < h; ++r) {
        Word* row = out.row(r);
        for (std::int64_t dy = -reach; dy <= reach; ++dy) {
            const std::int64_t source = r + dy;
            const Interval& span = spans[static_cast<std::size_t>(dy + reach)];
            if (source < 0 || source >= h || span.empty())
                continue;
            OrWindow(ink.row(static_cast<std::int32_t>(source)), row, ink.words(), span.lo, span.hi, 0, scratch);
        }
        const std::int32_t tail = w % 64;
        if (tail != 0)
            row[ink.words() - 1] &= (Word{1} << tail) - 1;
    }
    return out;
}

}  // namespace tessoval
