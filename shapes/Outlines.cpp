// Outlines: rows are scanned top to bottom; each row's runs of ink are matched with the runs of the row above.
// The corners on the grid line between two rows are linked into open chains as soon as that line is passed, so
// the loops grow from both ends while the regions stay open; a region is traced out, split at its pinch points
// and handed on once no run of the next row joins it.
#include "shapes/Outlines.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tessoval {

namespace {

bool RasterLess(GridPoint a, GridPoint b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Lays a strip's seam corners out chain by chain, each chain's corners one after another in the order its links
// run (the chains that begin at a corner no other links to first, then the closed ones), so that whoever follows
// the links later reads memory in order; every index into the corners is renumbered to match. The corners are
// moved in place: a second copy of them on every worker would add to the peak.
void LayChainsInOrder(StripSeams& seams)
{
    std::vector<StripSeams::Corner>& corners = seams.corners;
    const std::size_t n = corners.size();
    constexpr std::int32_t kUnplaced = -1;
    constexpr std::int32_t kLinkedTo = -2;
    std::vector<std::int32_t> place(n, kUnplaced);  // where each corner goes
    for (const StripSeams::Corner& c : corners)
        if (c.next >= 0 && static_cast<std::size_t>(c.next) < n)
            place[static_cast<std::size_t>(c.next)] = kLinkedTo;
    std::int32_t laid = 0;
    const auto lay = [&](std::size_t from) {
        for (std::int32_t at = static_cast<std::int32_t>(from);
             at >= 0 && static_cast<std::size_t>(at) < n && place[static_cast<std::size_t>(at)] < 0;
             at = corners[static_cast<std::size_t>(at)].next)
            place[static_cast<std::size_t>(at)] = laid++;
    };
    for (std::size_t i = 0; i < n; ++i)
        if (place[i] == kUnplaced)
            lay(i);
    for (std::size_t i = 0; i < n; ++i)
        if (place[i] == kLinkedTo)
            lay(i);
    const auto moved = [&](std::int32_t link) {
        return link >= 0 && static_cast<std::size_t>(link) < n ? place[static_cast<std::size_t>(link)] : link;
    };
    for (StripSeams::Corner& c : corners)
        c.next = moved(c.next);
    for (std::int32_t& start : seams.starts)
        start = moved(start);
    for (StripSeams::Saddle& saddle : seams.saddles) {
        saddle.a = moved(saddle.a);
        saddle.b = moved(saddle.b);
    }
    for (StripSeams::TopRun& run : seams.top)
        run.down = moved(run.down);
    for (StripSeams::FootRun& run : seams.foot) {
        run.up = moved(run.up);
        run.down = moved(run.down);
    }
    // Each corner swapped to its place, round each cycle of the permutation.
    for (std::size_t i = 0; i < n; ++i)
        while (place[i] != static_cast<std::int32_t>(i)) {
            const auto to = static_cast<std::size_t>(place[i]);
            std::swap(corners[i], corners[to]);
            std::swap(place[i], place[to]);
        }
}

// The shortest run length L such that at least 1 % of the ink lies in runs of length L or less; 0 without ink.
std::int32_t OnePercentLength(const std::vector<std::uint64_t>& inkByLength)
{
    std::uint64_t total = 0;
    for (std::uint64_t ink : inkByLength)
        total += ink;
    if (total == 0)
        return 0;
    std::uint64_t below = 0;
    for (std::size_t length = 0; length < inkByLength.size(); ++length) {
        below += inkByLength[length];
        if (below * 100 >= total)
            return static_cast<std::int32_t>(length);
    }
    return static_cast<std::int32_t>(inkByLength.size() - 1);
}

}  // namespace

class OutlineTracer::State {
    friend class tessoval::StrokeTally;

public:
    State(std::int32_t width, std::int32_t height, OnRegion onRegion)
        : width_(width), height_(height), words_((width + 63) / 64), onRegion_(std::move(onRegion)),
          rowAbove_(static_cast<std::size_t>(words_), 0), columnRunStart_(static_cast<std::size_t>(width_), 0),
          horizontalInk_(static_cast<std::size_t>(width_) + 1, 0),
          verticalInk_(static_cast<std::size_t>(height_) + 1, 0), last_(height)
    {
    }

    void addRow(const std::uint64_t* words)
    {
        if (rows_ >= height_)
            throw std::logic_error("Outline tracer: more rows than the picture's height");
        if (rows_ >= last_)
            throw std::logic_error("Outline strip: more rows than the strip's");
        readRow(words);
        step(rows_);
        ++rows_;
    }

    void finish()
    {
        if (rows_ != height_)
            throw std::logic_error("Outline tracer: finished before the picture's last row");
        if (finished_)
            return;
        readRow(nullptr);
        step(height_);
        finished_ = true;
        if (liveNodes_ != 0)
            throw std::logic_error("Outline tracer: a loop was left open");
    }

    // A strip: rows first .. last - 1 and, while a region begun in them is open, the rows after them.
    void beginStrip(std::int32_t first, std::int32_t last, OutlineStrip::OnLine onLine)
    {
        if (first < 0 || last < first || last > height_)
            throw std::invalid_argument("Outline strip: rows outside the picture");
        rows_ = first;
        first_ = first;
        last_ = last;
        onLine_ = std::move(onLine);
    }

    // The row above a strip: its runs, each with a label of its own that meets the seam, and for the ends of the
    // chains that climb and descend their sides, stand-in corners (ghosts) that the joiner replaces by the real
    // ones of the strip above.
    void addAboveRow(const std::uint64_t* words)
    {
        above_.clear();
        const std::int32_t row = rows_ - 1;
        bool inside = false;
        std::int32_t start = 0;
        std::uint64_t leftBit = 0;
        for (std::int32_t k = 0; k < words_; ++k) {
            const std::int32_t count = std::min<std::int32_t>(64, width_ - 64 * k);
            const std::uint64_t bits = words[k] & (~std::uint64_t{0} << (64 - count));
            rowAbove_[static_cast<std::size_t>(k)] = bits;
            for (std::uint64_t ink = bits; ink;) {
                const int offset = std::countl_zero(ink);
                ink &= ~(std::uint64_t{1} << (63 - offset));
                columnRunStart_[static_cast<std::size_t>(64 * k + offset)] = kFromAbove;
            }
            std::uint64_t changes = bits ^ ((bits >> 1) | (leftBit << 63));
            leftBit = bits & 1;
            while (changes) {
                const int offset = std::countl_zero(changes);
                changes &= ~(std::uint64_t{1} << (63 - offset));
                const std::int32_t column = 64 * k + offset;
                if (!inside)
                    start = column;
                else
                    above_.push_back(Run{start, column, kNone, kNone, kNone});
                inside = !inside;
            }
        }
        if (inside)
            above_.push_back(Run{start, width_, kNone, kNone, kNone});
        ghostCount_ = static_cast<std::int32_t>(2 * above_.size());
        ghostLabels_.clear();
        if (nodes_.size() < static_cast<std::size_t>(ghostCount_))
            nodes_.resize(static_cast<std::size_t>(ghostCount_));
        for (std::size_t j = 0; j < above_.size(); ++j) {
            Run& run = above_[j];
            const auto up = static_cast<std::int32_t>(2 * j);
            nodes_[static_cast<std::size_t>(up)] = Node{run.start, rows_, kNone, kNone};
            nodes_[static_cast<std::size_t>(up) + 1] = Node{run.end, rows_, kNone, kNone};
            run.upHead = up;
            run.downTail = up + 1;
            run.label = newLabel(GridPoint{run.start, row});
            label(run.label).seam = true;
            ghostLabels_.push_back(run.label);
        }
        usedNodes_ = ghostCount_;
    }

    // The end of a strip: where it holds the picture's last row, the line below it; then its seams.
    void finishStrip()
    {
        if (needsRow())
            throw std::logic_error("Outline strip: finished before its last row");
        if (finished_)
            return;
        finished_ = true;
        stopCounting();
        if (rows_ == height_) {
            readRow(nullptr);
            step(height_);
        }
        leaveSeams();
    }

    void takeSeams(StripSeams& into)
    {
        if (!finished_)
            throw std::logic_error("Outline strip: seams taken before it was finished");
        std::swap(into, seams_);
        // Laid out here, on the strip's own thread, so that the one that joins the seams walks them in order.
        LayChainsInOrder(into);
    }

    // Begins another strip with the room of the last, which must be finished.
    void restartStrip(std::int32_t first, std::int32_t last)
    {
        if (!finished_)
            throw std::logic_error("Outline strip: restarted before it was finished");
        if (first < 0 || last < first || last > height_)
            throw std::invalid_argument("Outline strip: rows outside the picture");
        rows_ = first;
        first_ = first;
        last_ = last;
        finished_ = false;
        counting_ = true;
        counts_ = {};
        above_.clear();
        below_.clear();
        freeNodes_.clear();
        usedNodes_ = 0;
        liveNodes_ = 0;
        labels_.clear();
        freeLabels_.clear();
        saddles_.clear();
        freeSaddles_.clear();
        std::fill(rowAbove_.begin(), rowAbove_.end(), 0);
        horizontalInk_.assign(static_cast<std::size_t>(width_) + 1, 0);
        verticalInk_.assign(static_cast<std::size_t>(height_) + 1, 0);
        topRunEnds_.clear();
        footRuns_.clear();
        ghostCount_ = 0;
        ghostLabels_.clear();
        endedSeams_.clear();
    }

    // What a finished strip counted, taken from it.
    StripCounts takeCounts()
    {
        if (!finished_)
            throw std::logic_error("Outline strip: counts taken before it was finished");
        StripCounts taken;
        taken.first = first_;
        taken.last = last_;
        taken.counts = counts_;
        taken.horizontal.swap(horizontalInk_);
        taken.vertical.swap(verticalInk_);
        taken.topRunEnds.swap(topRunEnds_);
        taken.footRuns.swap(footRuns_);
        return taken;
    }

    // The runs are counted in the strip's own rows only; the vertical runs still open at its foot are told with
    // where they began.
    void stopCounting()
    {
        if (!counting_ || rows_ != last_ || rows_ == height_)
            return;
        counting_ = false;
        for (std::int32_t k = 0; k < words_; ++k)
            for (std::uint64_t ink = rowAbove_[static_cast<std::size_t>(k)]; ink;) {
                const int offset = std::countl_zero(ink);
                ink &= ~(std::uint64_t{1} << (63 - offset));
                const std::int32_t column = 64 * k + offset;
                footRuns_.emplace_back(column, columnRunStart_[static_cast<std::size_t>(column)]);
            }
    }

    // Whether a strip wants the next row: one of its own.
    bool needsRow() const { return rows_ < last_; }

    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rows_ = 0;
    bool finished_ = false;
    OutlineCounts counts_;

    std::int32_t strokeWidth() const
    {
        return std::min(OnePercentLength(horizontalInk_), OnePercentLength(verticalInk_));
    }

private:
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kFromAbove = StripCounts::kFromAbove;

    // A corner of a loop; next is the corner after it, going round with the ink on the right.
    struct Node {
        std::int32_t x;
        std::int32_t y;
        std::int32_t next;
        std::int32_t link;  // the next start in its region's list of starts; kVisited once traced out
    };
    static constexpr std::int32_t kVisited = -2;
    // A run of ink in a row, columns [start, end), and the open ends of the chains on its two sides: upHead is
    // the first corner of the chain that climbs its left side, downTail the last corner of the one that descends
    // its right side.
    struct Run {
        std::int32_t start;
        std::int32_t end;
        std::int32_t label;
        std::int32_t upHead;
        std::int32_t downTail;
    };
    // A region label; labels of regions that met are joined into one set (union-find) whose root holds the data.
    struct Label {
        std::int32_t parent;
        std::uint32_t generation;  // counts the times the label was freed, so that a stale reference shows
        std::int32_t size;
        GridPoint first;  // the region's first pixel
        std::int32_t startHead;
        std::int32_t startTail;
        std::int32_t saddleHead;
        std::int32_t saddleTail;
        std::int32_t memberNext;
        std::int32_t memberTail;
        std::int32_t seenRow;
        std::int32_t endedRow;
        bool seam;  // a strip's: the region meets the row above the strip
    };
    // Two pixels of different regions meeting at a corner: their loops turn away from each other there (corners
    // a and b). Should the regions turn out to be one, the corner is a pinch point and the turns are swapped.
    struct Saddle {
        std::int32_t a;
        std::int32_t b;
        std::int32_t other;
        std::uint32_t otherGeneration;
        std::int32_t next;
    };

    // The corners are taken from a pool that the sweep of a line reads through plain pointers: the pool and the
    // stack of its free corners are made large enough for the line first.
    struct Pool {
        Node* nodes;
        const std::int32_t* free;
        std::size_t freeCount;
        std::int32_t used;
    };
    static std::int32_t newNode(Pool& pool, std::int32_t x, std::int32_t y)
    {
        const std::int32_t n = pool.freeCount ? pool.free[--pool.freeCount] : pool.used++;
        pool.nodes[n] = Node{x, y, kNone, kNone};
        return n;
    }
    Node& node(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
    Label& label(std::int32_t l) { return labels_[static_cast<std::size_t>(l)]; }

    std::int32_t newLabel(GridPoint first)
    {
        std::int32_t l;
        if (!freeLabels_.empty()) {
            l = freeLabels_.back();
            freeLabels_.pop_back();
        } else {
            l = static_cast<std::int32_t>(labels_.size());
            labels_.push_back(Label{});
        }
        Label& made = label(l);
        made = Label{l, made.generation, 1, first, kNone, kNone, kNone, kNone, kNone, l, kNone, kNone, false};
        return l;
    }

    std::int32_t find(std::int32_t l)
    {
        std::int32_t root = l;
        while (label(root).parent != root)
            root = label(root).parent;
        while (label(l).parent != root) {
            const std::int32_t up = label(l).parent;
            label(l).parent = root;
            l = up;
        }
        return root;
    }

    // Joins two roots; returns the root of the joined set.
    std::int32_t unite(std::int32_t a, std::int32_t b)
    {
        if (a == b)
            return a;
        if (label(a).size < label(b).size)
            std::swap(a, b);
        Label& keep = label(a);
        Label& gone = label(b);
        gone.parent = a;
        keep.size += gone.size;
        keep.seam = keep.seam || gone.seam;
        if (RasterLess(gone.first, keep.first))
            keep.first = gone.first;
        if (gone.startHead != kNone) {
            if (keep.startHead == kNone)
                keep.startHead = gone.startHead;
            else
                node(keep.startTail).link = gone.startHead;
            keep.startTail = gone.startTail;
        }
        if (gone.saddleHead != kNone) {
            if (keep.saddleHead == kNone)
                keep.saddleHead = gone.saddleHead;
            else
                saddles_[static_cast<std::size_t>(keep.saddleTail)].next = gone.saddleHead;
            keep.saddleTail = gone.saddleTail;
        }
        label(keep.memberTail).memberNext = b;
        keep.memberTail = gone.memberTail;
        return a;
    }

    void addStart(std::int32_t root, std::int32_t n)
    {
        Label& l = label(root);
        if (l.startHead == kNone)
            l.startHead = n;
        else
            node(l.startTail).link = n;
        l.startTail = n;
    }

    void addSaddle(std::int32_t root, std::int32_t a, std::int32_t b, std::int32_t other)
    {
        std::int32_t s;
        if (!freeSaddles_.empty()) {
            s = freeSaddles_.back();
            freeSaddles_.pop_back();
        } else {
            s = static_cast<std::int32_t>(saddles_.size());
            saddles_.emplace_back();
        }
        saddles_[static_cast<std::size_t>(s)] = Saddle{a, b, other, label(other).generation, kNone};
        Label& l = label(root);
        if (l.saddleHead == kNone)
            l.saddleHead = s;
        else
            saddles_[static_cast<std::size_t>(l.saddleTail)].next = s;
        l.saddleTail = s;
    }

    // Reads a row's runs into below_ and counts its ink; no words: the empty row past the picture.
    void readRow(const std::uint64_t* words)
    {
        std::uint64_t* const horizontal = horizontalInk_.data();
        below_.clear();
        const std::int32_t row = words ? rows_ : height_;
        bool inside = false;
        std::int32_t start = 0;
        std::uint64_t leftBit = 0;
        for (std::int32_t k = 0; k < words_; ++k) {
            std::uint64_t bits = 0;
            if (words) {
                const std::int32_t count = std::min<std::int32_t>(64, width_ - 64 * k);
                bits = words[k] & (~std::uint64_t{0} << (64 - count));
            }
            const std::uint64_t above = rowAbove_[static_cast<std::size_t>(k)];
            countColumnRuns(k, above & ~bits, bits & ~above, row);
            rowAbove_[static_cast<std::size_t>(k)] = bits;
            std::uint64_t changes = bits ^ ((bits >> 1) | (leftBit << 63));
            leftBit = bits & 1;
            while (changes) {
                const int offset = std::countl_zero(changes);
                changes &= ~(std::uint64_t{1} << (63 - offset));
                const std::int32_t column = 64 * k + offset;
                if (!inside) {
                    start = column;
                } else {
                    below_.push_back(Run{start, column, kNone, kNone, kNone});
                    horizontal[column - start] += static_cast<std::uint64_t>(column - start);
                }
                inside = !inside;
            }
        }
        if (inside) {
            below_.push_back(Run{start, width_, kNone, kNone, kNone});
            horizontal[width_ - start] += static_cast<std::uint64_t>(width_ - start);
        }
    }

    void countColumnRuns(std::int32_t word, std::uint64_t ended, std::uint64_t started, std::int32_t row)
    {
        while (ended) {
            const int offset = std::countl_zero(ended);
            ended &= ~(std::uint64_t{1} << (63 - offset));
            const std::int32_t begun = columnRunStart_[static_cast<std::size_t>(64 * word + offset)];
            if (begun == kFromAbove) {  // begun above the strip: the joiner knows where
                topRunEnds_.emplace_back(64 * word + offset, row);
                continue;
            }
            const std::int32_t length = row - begun;
            verticalInk_[static_cast<std::size_t>(length)] += static_cast<std::uint64_t>(length);
        }
        while (started) {
            const int offset = std::countl_zero(started);
            started &= ~(std::uint64_t{1} << (63 - offset));
            columnRunStart_[static_cast<std::size_t>(64 * word + offset)] = row;
        }
    }

    // Row y is in below_, row y - 1 in above_: label the runs, link the corners on grid line y, hand on the
    // regions whose last row is y - 1.
    void step(std::int32_t y)
    {
        if (onLine_)
            onLine_(y);
        labelRuns(y);
        sweep(y);
        ended_.clear();
        for (const Run& run : above_) {
            Label& l = label(run.label);
            if (l.seenRow != y && l.endedRow != y) {
                l.endedRow = y;
                ended_.push_back(run.label);
            }
        }
        if (ended_.size() > 1) {
            keyed_.clear();
            for (std::int32_t root : ended_) {
                const GridPoint first = label(root).first;
                keyed_.emplace_back(static_cast<std::uint64_t>(first.y) << 32 | static_cast<std::uint32_t>(first.x),
                                    root);
            }
            std::sort(keyed_.begin(), keyed_.end());
            for (std::size_t i = 0; i < keyed_.size(); ++i)
                ended_[i] = keyed_[i].second;
        }
        // A region that meets the row above a strip is left in its seams, to be joined with the strips above.
        for (std::int32_t root : ended_) {
            if (label(root).seam)
                endedSeams_.emplace_back(root, y);
            else
                finishRegion(root);
        }
        std::swap(above_, below_);
    }

    void labelRuns(std::int32_t y)
    {
        std::size_t first = 0;
        for (Run& run : below_) {
            while (first < above_.size() && above_[first].end <= run.start)
                ++first;
            std::int32_t root = kNone;
            for (std::size_t k = first; k < above_.size() && above_[k].start < run.end; ++k) {
                const std::int32_t other = find(above_[k].label);
                root = root == kNone ? other : unite(root, other);
            }
            run.label = root == kNone ? newLabel(GridPoint{run.start, y}) : root;
        }
        for (Run& run : above_)
            run.label = find(run.label);
        for (Run& run : below_) {
            run.label = find(run.label);
            label(run.label).seenRow = y;
        }
    }

    // Links the corners on grid line y. At each corner the four pixels around it are TL, TR (row y - 1) and
    // BL, BR (row y); the chain that arrives there goes on with the ink on its right.
    void sweep(std::int32_t y)
    {
        const std::size_t aboveEnds = 2 * above_.size();
        const std::size_t belowEnds = 2 * below_.size();
        constexpr std::int32_t kPast = std::numeric_limits<std::int32_t>::max();
        std::size_t ia = 0;
        std::size_t ib = 0;
        std::int32_t pending = kNone;  // the corner at the left end of the edge that reaches the next corner
        const std::size_t room = static_cast<std::size_t>(usedNodes_) + 2 * (aboveEnds + belowEnds);
        if (nodes_.size() < room)
            nodes_.resize(std::max(room, nodes_.size() + nodes_.size() / 2));
        Pool pool{nodes_.data(), freeNodes_.data(), freeNodes_.size(), usedNodes_};
        std::int64_t made = 0;
        const auto node = [&pool](std::int32_t n) -> Node& { return pool.nodes[n]; };
        const auto newNode = [&pool, &made](std::int32_t x, std::int32_t y) {
            ++made;
            return State::newNode(pool, x, y);
        };
        while (ia < aboveEnds || ib < belowEnds) {
            const std::int32_t xa =
                ia < aboveEnds ? ((ia & 1) ? above_[ia >> 1].end : above_[ia >> 1].start) : kPast;
            const std::int32_t xb =
                ib < belowEnds ? ((ib & 1) ? below_[ib >> 1].end : below_[ib >> 1].start) : kPast;
            const std::int32_t x = std::min(xa, xb);
            const bool atA = xa == x;
            const bool atB = xb == x;
            const unsigned tl = ia & 1;
            const unsigned bl = ib & 1;
            const unsigned tr = tl ^ static_cast<unsigned>(atA);
            const unsigned br = bl ^ static_cast<unsigned>(atB);
            // The run whose end lies at x, above and below; every case below that reads one has one there.
            Run& a = atA ? above_[ia >> 1] : spare_;
            Run& b = atB ? below_[ib >> 1] : spare_;
            switch (tl << 3 | tr << 2 | bl << 1 | br) {
            case 0b0001: {  // the top-left corner of ink: a loop may start here
                const std::int32_t n = newNode(x, y);
                b.upHead = n;
                pending = n;
                addStart(b.label, n);
                break;
            }
            case 0b0010: {
                const std::int32_t n = newNode(x, y);
                node(pending).next = n;
                b.downTail = n;
                break;
            }
            case 0b0100: {
                const std::int32_t n = newNode(x, y);
                node(n).next = a.upHead;
                pending = n;
                break;
            }
            case 0b1000: {
                const std::int32_t n = newNode(x, y);
                node(a.downTail).next = n;
                node(n).next = pending;
                break;
            }
            case 0b0101:
                b.upHead = a.upHead;
                break;
            case 0b1010:
                b.downTail = a.downTail;
                break;
            case 0b0111: {
                const std::int32_t n = newNode(x, y);
                node(pending).next = n;
                node(n).next = a.upHead;
                break;
            }
            case 0b1011: {
                const std::int32_t n = newNode(x, y);
                node(a.downTail).next = n;
                pending = n;
                break;
            }
            case 0b1101: {
                const std::int32_t n = newNode(x, y);
                b.upHead = n;
                node(n).next = pending;
                break;
            }
            case 0b1110: {  // the top-left corner of a hole: a loop may start here
                const std::int32_t n = newNode(x, y);
                b.downTail = n;
                pending = n;
                addStart(b.label, n);
                break;
            }
            case 0b1001: {  // ink at TL and BR
                const std::int32_t n1 = newNode(x, y);
                const std::int32_t n2 = newNode(x, y);
                node(a.downTail).next = n1;
                b.upHead = n2;
                if (a.label == b.label) {  // one region: its loop is split here, n1 turns east, n2 west
                    node(n2).next = pending;
                    pending = n1;
                    addStart(a.label, n1);
                    addStart(a.label, n2);
                } else {  // n1 hugs TL and turns west, n2 hugs BR and turns east
                    node(n1).next = pending;
                    pending = n2;
                    addStart(b.label, n2);
                    addSaddle(a.label, n1, n2, b.label);
                }
                break;
            }
            case 0b0110: {  // ink at TR and BL
                const std::int32_t n1 = newNode(x, y);
                const std::int32_t n2 = newNode(x, y);
                node(pending).next = n1;
                if (a.label == b.label) {  // one region: n1 turns north, n2 comes from the east and turns south
                    node(n1).next = a.upHead;
                    b.downTail = n2;
                    addStart(a.label, n1);
                    addStart(a.label, n2);
                } else {  // n1 hugs BL and turns south, n2 hugs TR and turns north
                    b.downTail = n1;
                    node(n2).next = a.upHead;
                    addSaddle(a.label, n1, n2, b.label);
                }
                pending = n2;
                break;
            }
            default:
                break;
            }
            ia += atA ? 1 : 0;
            ib += atB ? 1 : 0;
        }
        freeNodes_.resize(pool.freeCount);
        usedNodes_ = pool.used;
        liveNodes_ += made;
    }

    // Traces a region out and hands it on.
    void finishRegion(std::int32_t root)
    {
        starts_.clear();
        for (std::int32_t s = label(root).saddleHead; s != kNone;) {
            const Saddle saddle = saddles_[static_cast<std::size_t>(s)];
            if (label(saddle.other).generation == saddle.otherGeneration && find(saddle.other) == root) {
                std::swap(node(saddle.a).next, node(saddle.b).next);
                starts_.push_back(saddle.a);
                starts_.push_back(saddle.b);
            }
            freeSaddles_.push_back(s);
            s = saddle.next;
        }
        for (std::int32_t n = label(root).startHead; n != kNone; n = node(n).link)
            starts_.push_back(n);

        std::size_t loops = 0;
        std::uint64_t corners = 0;
        for (std::int32_t start : starts_) {
            if (node(start).link == kVisited)
                continue;
            if (loops == loops_.size())
                loops_.emplace_back();
            Loop& loop = loops_[loops++];
            loop.clear();
            std::size_t first = 0;
            std::int32_t n = start;
            do {
                Node& at = node(n);
                at.link = kVisited;
                loop.push_back(GridPoint{at.x, at.y});
                if (RasterLess(loop.back(), loop[first]))
                    first = loop.size() - 1;
                const std::int32_t next = at.next;
                if (next == kNone)
                    throw std::logic_error("Outline tracer: a loop was left open");
                freeNodes_.push_back(n);
                --liveNodes_;
                n = next;
            } while (n != start);
            std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(first), loop.end());
            corners += loop.size();
        }

        if (loops == 1) {
            region_.outer.swap(loops_[0]);
            region_.holes.clear();
        } else {
            order_.resize(loops);
            for (std::size_t i = 0; i < loops; ++i)
                order_[i] = i;
            std::sort(order_.begin(), order_.end(),
                      [this](std::size_t a, std::size_t b) { return RasterLess(loops_[a][0], loops_[b][0]); });
            region_.outer.swap(loops_[order_[0]]);
            region_.holes.resize(loops - 1);
            for (std::size_t i = 1; i < loops; ++i)
                region_.holes[i - 1].swap(loops_[order_[i]]);
        }

        freeLabelsOf(root);
        ++counts_.regions;
        counts_.holes += loops - 1;
        counts_.corners += corners;
        onRegion_(static_cast<const Region&>(region_));
    }

    // The parts of the regions still open at the strip's foot and of those that met the row above it, with their
    // corners, starts and undecided saddles, for the joiner.
    void leaveSeams()
    {
        StripSeams& s = seams_;
        s.first = first_;
        s.last = last_;
        s.corners.clear();
        s.parts.clear();
        s.starts.clear();
        s.saddles.clear();
        s.top.clear();
        s.foot.clear();
        partOf_.assign(labels_.size(), kNone);
        partRoots_.clear();
        for (const auto& [root, end] : endedSeams_) {
            partOf_[static_cast<std::size_t>(root)] = static_cast<std::int32_t>(partRoots_.size());
            partRoots_.emplace_back(root, end);
        }
        if (rows_ < height_)
            for (const Run& run : above_) {
                const std::int32_t root = find(run.label);
                if (partOf_[static_cast<std::size_t>(root)] == kNone) {
                    partOf_[static_cast<std::size_t>(root)] = static_cast<std::int32_t>(partRoots_.size());
                    partRoots_.emplace_back(root, StripSeams::kOpen);
                }
            }
        const auto partOf = [this](std::int32_t l) {
            const std::int32_t part = partOf_[static_cast<std::size_t>(find(l))];
            if (part == kNone)
                throw std::logic_error("Outline strip: a region open at its end is none of its parts");
            return part;
        };
        // Starts and saddles as node numbers first. The saddles are decided by the joiner once the region is whole
        // (a pinch point's corners swap their links only once both are linked on).
        for (const auto& [root, end] : partRoots_) {
            const Label& l = label(root);
            s.parts.push_back(StripSeams::Part{l.first, end, static_cast<std::int32_t>(s.starts.size()),
                                               static_cast<std::int32_t>(s.saddles.size())});
            for (std::int32_t n = l.startHead; n != kNone; n = node(n).link)
                s.starts.push_back(n);
            for (std::int32_t at = l.saddleHead; at != kNone;) {
                const Saddle saddle = saddles_[static_cast<std::size_t>(at)];
                at = saddle.next;
                if (label(saddle.other).generation == saddle.otherGeneration)
                    s.saddles.push_back(StripSeams::Saddle{saddle.a, saddle.b, partOf(saddle.other)});
            }
        }
        // The corners still held, numbered in the order of the pool.
        cornerOf_.assign(static_cast<std::size_t>(usedNodes_), kNone);
        for (std::int32_t n = ghostCount_; n < usedNodes_; ++n)
            if (node(n).link != kVisited) {
                cornerOf_[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(s.corners.size());
                s.corners.push_back(StripSeams::Corner{node(n).x, node(n).y, node(n).next});
            }
        // A link to a ghost: the climbing ones (even) and the descending ones (odd) of run n / 2 of the row above.
        const auto link = [this](std::int32_t n) {
            if (n == kNone)
                return StripSeams::kNoLink;
            if (n < ghostCount_)
                return StripSeams::Above(n / 2);
            const std::int32_t corner = cornerOf_[static_cast<std::size_t>(n)];
            if (corner == kNone)
                throw std::logic_error("Outline strip: a link to a corner let go");
            return corner;
        };
        for (StripSeams::Corner& corner : s.corners)
            corner.next = link(corner.next);
        for (std::int32_t& start : s.starts)
            start = link(start);
        for (StripSeams::Saddle& saddle : s.saddles) {
            saddle.a = link(saddle.a);
            saddle.b = link(saddle.b);
        }
        for (std::size_t j = 0; j < ghostLabels_.size(); ++j)
            s.top.push_back(StripSeams::TopRun{partOf(ghostLabels_[j]),
                                               link(node(static_cast<std::int32_t>(2 * j + 1)).next)});
        if (rows_ < height_)
            for (const Run& run : above_)
                s.foot.push_back(StripSeams::FootRun{partOf(run.label), link(run.upHead), link(run.downTail)});
    }

    void freeLabelsOf(std::int32_t root)
    {
        for (std::int32_t l = root; l != kNone;) {
            Label& gone = label(l);
            ++gone.generation;
            freeLabels_.push_back(l);
            l = gone.memberNext;
        }
    }

    std::int32_t words_;
    OnRegion onRegion_;
    std::vector<Run> above_;
    std::vector<Run> below_;
    Run spare_{};
    std::vector<Node> nodes_;
    std::vector<std::int32_t> freeNodes_;
    std::int32_t usedNodes_ = 0;
    std::int64_t liveNodes_ = 0;
    std::vector<Label> labels_;
    std::vector<std::int32_t> freeLabels_;
    std::vector<Saddle> saddles_;
    std::vector<std::int32_t> freeSaddles_;
    std::vector<std::int32_t> ended_;
    std::vector<std::pair<std::uint64_t, std::int32_t>> keyed_;
    std::vector<std::int32_t> starts_;
    std::vector<Loop> loops_;
    std::vector<std::size_t> order_;
    Region region_;
    std::vector<std::uint64_t> rowAbove_;
    std::vector<std::int32_t> columnRunStart_;
    std::vector<std::uint64_t> horizontalInk_;
    std::vector<std::uint64_t> verticalInk_;

    // A strip's: the row past its own; whether its runs are still counted; the ghost corners (two a run of the
    // row above: the one that climbs, then the one that descends); the vertical runs begun above that ended
    // within it (column, row past the run), and those open at its foot (column, where they began).
    std::int32_t first_ = 0;
    std::int32_t last_;
    bool counting_ = true;
    OutlineStrip::OnLine onLine_;
    std::int32_t ghostCount_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> topRunEnds_;
    std::vector<std::pair<std::int32_t, std::int32_t>> footRuns_;
    std::vector<std::int32_t> ghostLabels_;                       // the labels of the runs of the row above
    std::vector<std::pair<std::int32_t, std::int32_t>> endedSeams_;  // regions that met it and ended: root, line
    StripSeams seams_;
    std::vector<std::int32_t> partOf_;
    std::vector<std::pair<std::int32_t, std::int32_t>> partRoots_;
    std::vector<std::int32_t> cornerOf_;
};

OutlineTracer::OutlineTracer(std::int32_t width, std::int32_t height, OnRegion onRegion)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Outline tracer: a picture's size cannot be negative");
    state_ = std::make_unique<State>(width, height, std::move(onRegion));
}

OutlineTracer::~OutlineTracer() = default;

void OutlineTracer::addRow(const std::uint64_t* words) { state_->addRow(words); }
void OutlineTracer::finish() { state_->finish(); }
std::int32_t OutlineTracer::width() const { return state_->width_; }
std::int32_t OutlineTracer::height() const { return state_->height_; }
OutlineCounts OutlineTracer::counts() const { return state_->counts_; }
std::int32_t OutlineTracer::strokeWidth() const { return state_->strokeWidth(); }

OutlineStrip::OutlineStrip(std::int32_t width, std::int32_t height, std::int32_t first, std::int32_t last,
                           OutlineTracer::OnRegion onRegion, OnLine onLine)
    : first_(first), last_(last), aboveRead_(first == 0)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("Outline tracer: a picture's size cannot be negative");
    state_ = std::make_unique<OutlineTracer::State>(width, height, std::move(onRegion));
    state_->beginStrip(first, last, std::move(onLine));
}

OutlineStrip::~OutlineStrip() = default;

void OutlineStrip::addRow(const std::uint64_t* words)
{
    if (!aboveRead_) {
        aboveRead_ = true;
        state_->addAboveRow(words);
        return;
    }
    state_->addRow(words);
}

void OutlineStrip::finish()
{
    if (!aboveRead_)
        throw std::logic_error("Outline strip: finished before the row above it");
    state_->finishStrip();
}

bool OutlineStrip::needsRow() const { return !aboveRead_ || state_->needsRow(); }

void OutlineStrip::restart(std::int32_t first, std::int32_t last)
{
    state_->restartStrip(first, last);
    first_ = first;
    last_ = last;
    aboveRead_ = first == 0;
}

StripCounts OutlineStrip::takeCounts() { return state_->takeCounts(); }

void OutlineStrip::takeSeams(StripSeams& into) { state_->takeSeams(into); }

StrokeTally::StrokeTally(std::int32_t width, std::int32_t height)
    : horizontal_(static_cast<std::size_t>(std::max(width, 0)) + 1, 0),
      vertical_(static_cast<std::size_t>(std::max(height, 0)) + 1, 0),
      openSince_(static_cast<std::size_t>(std::max(width, 0)), 0)
{
}

void StrokeTally::add(const StripCounts& strip)
{
    if (strip.first != next_ || strip.horizontal.size() != horizontal_.size() ||
        strip.vertical.size() != vertical_.size())
        throw std::logic_error("Stroke tally: strips added out of order");
    next_ = strip.last;
    for (std::size_t i = 0; i < horizontal_.size(); ++i)
        horizontal_[i] += strip.horizontal[i];
    for (std::size_t i = 0; i < vertical_.size(); ++i)
        vertical_[i] += strip.vertical[i];
    for (const auto& [column, row] : strip.topRunEnds) {
        const std::int32_t length = row - openSince_[static_cast<std::size_t>(column)];
        vertical_[static_cast<std::size_t>(length)] += static_cast<std::uint64_t>(length);
    }
    for (const auto& [column, since] : strip.footRuns)
        if (since != StripCounts::kFromAbove)
            openSince_[static_cast<std::size_t>(column)] = since;
    counts_.regions += strip.counts.regions;
    counts_.holes += strip.counts.holes;
    counts_.corners += strip.counts.corners;
}

std::int32_t StrokeTally::strokeWidth() const
{
    return std::min(OnePercentLength(horizontal_), OnePercentLength(vertical_));
}

// The joiner's corners and labels are the tracer's, global to the picture: the corners of the parts of one strip are
// added at once, their links to the row above resolved through the open ends at the last strip's foot.
class SeamJoiner::State {
public:
    void add(const StripSeams& seams, const OnRegion& onRegion)
    {
        if (seams.first != next_ || seams.top.size() != foot_.size())
            throw std::logic_error("Seam joiner: strips added out of order");
        next_ = seams.last;
        ++strip_;
        compact();
        // The strip's corners take the nodes after the last, in the order the strip laid them out.
        const auto base = static_cast<std::int32_t>(nodes_.size());
        const auto corner = [&](std::int32_t c) {
            if (c < 0 || static_cast<std::size_t>(c) >= seams.corners.size())
                throw std::logic_error("Seam joiner: a link to no corner");
            return base + c;
        };
        const auto above = [&](std::int32_t link) -> const Open& {
            const std::int32_t run = StripSeams::RunOf(link);
            if (run < 0 || static_cast<std::size_t>(run) >= foot_.size())
                throw std::logic_error("Seam joiner: a link to no run above");
            return foot_[static_cast<std::size_t>(run)];
        };
        partLabel_.clear();
        for (const StripSeams::Part& part : seams.parts)
            partLabel_.push_back(newLabel(part.first, part.end == StripSeams::kOpen ? -1 : part.end));
        for (const StripSeams::Corner& c : seams.corners) {
            const std::int32_t link = c.next;
            nodes_.push_back(Node{c.x, c.y,
                                  link >= 0 ? corner(link) : link == StripSeams::kNoLink ? kNone : above(link).up,
                                  kNone});
        }
        liveNodes_ += seams.corners.size();
        for (std::size_t p = 0; p < seams.parts.size(); ++p) {
            const std::size_t startsEnd = p + 1 < seams.parts.size() ? static_cast<std::size_t>(seams.parts[p + 1].starts)
                                                                     : seams.starts.size();
            const std::size_t saddlesEnd = p + 1 < seams.parts.size()
                                               ? static_cast<std::size_t>(seams.parts[p + 1].saddles)
                                               : seams.saddles.size();
            for (auto i = static_cast<std::size_t>(seams.parts[p].starts); i < startsEnd; ++i)
                addStart(partLabel_[p], corner(seams.starts[i]));
            for (auto i = static_cast<std::size_t>(seams.parts[p].saddles); i < saddlesEnd; ++i) {
                const StripSeams::Saddle& saddle = seams.saddles[i];
                addSaddle(partLabel_[p], corner(saddle.a), corner(saddle.b), partOf(saddle.other));
            }
        }
        // The runs of the row above: their parts joined with those above, the chains on their right sides linked.
        for (std::size_t j = 0; j < seams.top.size(); ++j) {
            const StripSeams::TopRun& run = seams.top[j];
            unite(find(partOf(run.part)), find(foot_[j].label));
            if (run.down != StripSeams::kNoLink)
                node(foot_[j].down).next = corner(run.down);
        }
        footBelow_.clear();
        for (const StripSeams::FootRun& run : seams.foot)
            footBelow_.push_back(Open{partOf(run.part), run.up >= 0 ? corner(run.up) : above(run.up).up,
                                      run.down >= 0 ? corner(run.down) : above(run.down).down});
        foot_.swap(footBelow_);

        // The regions that no part of this strip holds open are whole.
        for (std::size_t p = 0; p < seams.parts.size(); ++p)
            if (seams.parts[p].end == StripSeams::kOpen)
                label(find(partLabel_[p])).openIn = strip_;
        whole_.clear();
        for (std::int32_t part : partLabel_) {
            const std::int32_t root = find(part);
            Label& l = label(root);
            if (l.openIn != strip_ && l.wholeIn != strip_) {
                l.wholeIn = strip_;
                whole_.push_back(root);
            }
        }
        std::sort(whole_.begin(), whole_.end(), [this](std::int32_t a, std::int32_t b) {
            const Label& la = label(a);
            const Label& lb = label(b);
            return la.end != lb.end ? la.end < lb.end : RasterLess(la.first, lb.first);
        });
        for (std::int32_t root : whole_)
            traceOut(root, onRegion);
    }

    OutlineCounts counts_;

private:
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kVisited = -2;
    struct Node {
        std::int32_t x;
        std::int32_t y;
        std::int32_t next;
        std::int32_t link;  // the next start in its region's list; kVisited once traced out
    };
    struct Label {
        std::int32_t parent;
        std::uint32_t generation;
        std::int32_t size;
        GridPoint first;
        std::int32_t end;  // the latest line below a last row of its parts that ended
        std::int32_t startHead;
        std::int32_t startTail;
        std::int32_t saddleHead;
        std::int32_t saddleTail;
        std::int32_t memberNext;
        std::int32_t memberTail;
        std::uint32_t openIn;
        std::uint32_t wholeIn;
    };
    struct Saddle {
        std::int32_t a;
        std::int32_t b;
        std::int32_t other;
        std::uint32_t otherGeneration;
        std::int32_t next;
    };
    // A run at the last strip's foot: its region's label, the first corner of the chain climbing its left side and
    // the last of the chain descending its right side.
    struct Open {
        std::int32_t label;
        std::int32_t up;
        std::int32_t down;
    };

    Node& node(std::int32_t n) { return nodes_[static_cast<std::size_t>(n)]; }
    Label& label(std::int32_t l) { return labels_[static_cast<std::size_t>(l)]; }
    std::int32_t partOf(std::int32_t part) const
    {
        if (part < 0 || static_cast<std::size_t>(part) >= partLabel_.size())
            throw std::logic_error("Seam joiner: a link to no part");
        return partLabel_[static_cast<std::size_t>(part)];
    }

    // Nodes are never reused one by one: a strip's corners take the nodes after the last (chain by chain, as the
    // strip laid them out), so that tracing a region out walks memory mostly in order, and those traced out are
    // dropped by compact(): once the nodes traced out outnumber those still open, it moves the open ones down in
    // order and renumbers every link to them.
    void compact()
    {
        constexpr std::size_t kLeast = std::size_t{1} << 16;
        if (nodes_.size() < kLeast || nodes_.size() < 2 * liveNodes_)
            return;
        moved_.resize(nodes_.size());
        std::int32_t kept = 0;
        for (std::size_t n = 0; n < nodes_.size(); ++n) {
            if (nodes_[n].link == kVisited) {
                moved_[n] = kNone;
                continue;
            }
            moved_[n] = kept;
            nodes_[static_cast<std::size_t>(kept++)] = nodes_[n];
        }
        nodes_.resize(static_cast<std::size_t>(kept));
        const auto to = [this](std::int32_t n) { return n >= 0 ? moved_[static_cast<std::size_t>(n)] : n; };
        for (Node& n : nodes_) {
            n.next = to(n.next);
            n.link = to(n.link);
        }
        for (Label& l : labels_) {
            l.startHead = to(l.startHead);
            l.startTail = to(l.startTail);
        }
        for (Saddle& saddle : saddles_) {
            saddle.a = to(saddle.a);
            saddle.b = to(saddle.b);
        }
        for (Open& open : foot_) {
            open.up = to(open.up);
            open.down = to(open.down);
        }
    }

    std::int32_t newLabel(GridPoint first, std::int32_t end)
    {
        std::int32_t l;
        if (!freeLabels_.empty()) {
            l = freeLabels_.back();
            freeLabels_.pop_back();
        } else {
            l = static_cast<std::int32_t>(labels_.size());
            labels_.push_back(Label{});
        }
        Label& made = label(l);
        made = Label{l, made.generation, 1, first, end, kNone, kNone, kNone, kNone, kNone, l, 0, 0};
        return l;
    }

    std::int32_t find(std::int32_t l)
    {
        std::int32_t root = l;
        while (label(root).parent != root)
            root = label(root).parent;
        while (label(l).parent != root) {
            const std::int32_t up = label(l).parent;
            label(l).parent = root;
            l = up;
        }
        return root;
    }

    void unite(std::int32_t a, std::int32_t b)
    {
        if (a == b)
            return;
        if (label(a).size < label(b).size)
            std::swap(a, b);
        Label& keep = label(a);
        Label& gone = label(b);
        gone.parent = a;
        keep.size += gone.size;
        keep.end = std::max(keep.end, gone.end);
        if (RasterLess(gone.first, keep.first))
            keep.first = gone.first;
        if (gone.startHead != kNone) {
            if (keep.startHead == kNone)
                keep.startHead = gone.startHead;
            else
                node(keep.startTail).link = gone.startHead;
            keep.startTail = gone.startTail;
        }
        if (gone.saddleHead != kNone) {
            if (keep.saddleHead == kNone)
                keep.saddleHead = gone.saddleHead;
            else
                saddles_[static_cast<std::size_t>(keep.saddleTail)].next = gone.saddleHead;
            keep.saddleTail = gone.saddleTail;
        }
        label(keep.memberTail).memberNext = b;
        keep.memberTail = gone.memberTail;
    }

    void addStart(std::int32_t root, std::int32_t n)
    {
        Label& l = label(root);
        if (l.startHead == kNone)
            l.startHead = n;
        else
            node(l.startTail).link = n;
        l.startTail = n;
    }

    void addSaddle(std::int32_t root, std::int32_t a, std::int32_t b, std::int32_t other)
    {
        std::int32_t s;
        if (!freeSaddles_.empty()) {
            s = freeSaddles_.back();
            freeSaddles_.pop_back();
        } else {
            s = static_cast<std::int32_t>(saddles_.size());
            saddles_.emplace_back();
        }
        saddles_[static_cast<std::size_t>(s)] = Saddle{a, b, other, label(other).generation, kNone};
        Label& l = label(root);
        if (l.saddleHead == kNone)
            l.saddleHead = s;
        else
            saddles_[static_cast<std::size_t>(l.saddleTail)].next = s;
        l.saddleTail = s;
    }

    // As the tracer traces a region out: its pinch points split, its loops from their first corners, holes in
    // the order of their first corner.
    void traceOut(std::int32_t root, const OnRegion& onRegion)
    {
        starts_.clear();
        for (std::int32_t s = label(root).saddleHead; s != kNone;) {
            const Saddle saddle = saddles_[static_cast<std::size_t>(s)];
            if (label(saddle.other).generation == saddle.otherGeneration && find(saddle.other) == root) {
                std::swap(node(saddle.a).next, node(saddle.b).next);
                starts_.push_back(saddle.a);
                starts_.push_back(saddle.b);
            }
            freeSaddles_.push_back(s);
            s = saddle.next;
        }
        for (std::int32_t n = label(root).startHead; n != kNone; n = node(n).link)
            starts_.push_back(n);
        std::size_t loops = 0;
        std::uint64_t corners = 0;
        for (std::int32_t start : starts_) {
            if (node(start).link == kVisited)
                continue;
            if (loops == loops_.size())
                loops_.emplace_back();
            Loop& loop = loops_[loops++];
            loop.clear();
            std::size_t first = 0;
            std::int32_t n = start;
            do {
                Node& at = node(n);
                at.link = kVisited;
                loop.push_back(GridPoint{at.x, at.y});
                if (RasterLess(loop.back(), loop[first]))
                    first = loop.size() - 1;
                const std::int32_t next = at.next;
                if (next == kNone)
                    throw std::logic_error("Seam joiner: a loop was left open");
                n = next;
            } while (n != start);
            std::rotate(loop.begin(), loop.begin() + static_cast<std::ptrdiff_t>(first), loop.end());
            corners += loop.size();
        }
        if (loops == 0)
            throw std::logic_error("Seam joiner: a region without a loop");
        order_.resize(loops);
        for (std::size_t i = 0; i < loops; ++i)
            order_[i] = i;
        std::sort(order_.begin(), order_.end(),
                  [this](std::size_t a, std::size_t b) { return RasterLess(loops_[a][0], loops_[b][0]); });
        region_.outer.swap(loops_[order_[0]]);
        region_.holes.resize(loops - 1);
        for (std::size_t i = 1; i < loops; ++i)
            region_.holes[i - 1].swap(loops_[order_[i]]);
        const std::int32_t end = label(root).end;
        for (std::int32_t l = root; l != kNone;) {
            Label& gone = label(l);
            ++gone.generation;
            freeLabels_.push_back(l);
            l = gone.memberNext;
        }
        liveNodes_ -= corners;
        ++counts_.regions;
        counts_.holes += loops - 1;
        counts_.corners += corners;
        onRegion(end, region_);
    }

    std::int32_t next_ = 0;
    std::uint32_t strip_ = 0;
    std::vector<Node> nodes_;
    std::size_t liveNodes_ = 0;
    std::vector<std::int32_t> moved_;
    std::vector<Label> labels_;
    std::vector<std::int32_t> freeLabels_;
    std::vector<Saddle> saddles_;
    std::vector<std::int32_t> freeSaddles_;
    std::vector<Open> foot_;
    std::vector<Open> footBelow_;
    std::vector<std::int32_t> partLabel_;
    std::vector<std::int32_t> whole_;
    std::vector<std::int32_t> starts_;
    std::vector<Loop> loops_;
    std::vector<std::size_t> order_;
    Region region_;
};

SeamJoiner::SeamJoiner() : state_(std::make_unique<State>()) {}
SeamJoiner::~SeamJoiner() = default;
void SeamJoiner::add(const StripSeams& seams, const OnRegion& onRegion) { state_->add(seams, onRegion); }
OutlineCounts SeamJoiner::counts() const { return state_->counts_; }

namespace {

// Whether b lies on the straight way from a on to c, going on in the same direction.
bool GoesStraightOn(GridPoint a, GridPoint b, GridPoint c)
{
    if (a.y == b.y && b.y == c.y)
        return (b.x - a.x > 0) == (c.x - b.x > 0);
    if (a.x == b.x && b.x == c.x)
        return (b.y - a.y > 0) == (c.y - b.y > 0);
    return false;
}

}  // namespace

void RegionFracture::put(GridPoint point)
{
    if (!joined_.empty() && joined_.back() == point)
        return;
    if (joined_.size() >= 2 && GoesStraightOn(joined_[joined_.size() - 2], joined_.back(), point)) {
        joined_.back() = point;
        return;
    }
    joined_.push_back(point);
}

namespace {

[[noreturn]] void NotATracedRegion()
{
    throw std::invalid_argument("Fracture: not a region as the outline tracer gives it");
}

// Loop 0 of a region is its outer loop, loop h its hole h - 1.
const Loop& LoopOf(const Region& region, std::int32_t l)
{
    return l == 0 ? region.outer : region.holes[static_cast<std::size_t>(l - 1)];
}

}  // namespace

void RegionFracture::sortEdges(const Region& region, GridPoint low, GridPoint high)
{
    const std::int32_t loopCount = static_cast<std::int32_t>(region.holes.size()) + 1;
    const auto inside = [&](GridPoint p) { return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y; };
    // Every horizontal edge, in rows top to bottom.
    edges_.clear();
    for (std::int32_t l = 0; l < loopCount; ++l) {
        const Loop& loop = LoopOf(region, l);
        if (loop.empty())
            NotATracedRegion();
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const GridPoint p = loop[i];
            const GridPoint q = loop[(i + 1) % loop.size()];
            if (!inside(p))
                NotATracedRegion();
            if (p.y == q.y)
                edges_.push_back(Edge{p.y, std::min(p.x, q.x), std::max(p.x, q.x), l, static_cast<std::int32_t>(i),
                                      p.x < q.x});
        }
    }
    const std::size_t rows = static_cast<std::size_t>(high.y - low.y) + 1;
    // Counted into rowStart_[r + 2], summed, then moved on while placing: row r ends up in
    // [rowStart_[r], rowStart_[r + 1]).
    rowStart_.assign(rows + 2, 0);
    for (const Edge& edge : edges_)
        ++rowStart_[static_cast<std::size_t>(edge.y - low.y) + 2];
    for (std::size_t r = 2; r < rows + 2; ++r)
        rowStart_[r] += rowStart_[r - 1];
    sorted_.resize(edges_.size());
    for (const Edge& edge : edges_)
        sorted_[static_cast<std::size_t>(rowStart_[static_cast<std::size_t>(edge.y - low.y) + 1]++)] = edge;
}

void RegionFracture::findCuts(const Region& region, GridPoint low, GridPoint high)
{
    const std::int32_t loopCount = static_cast<std::int32_t>(region.holes.size()) + 1;
    // Each hole's cut meets the lowest edge above its first corner that spans its column; holes further on in
    // the order lie wholly below that corner, so only the outer loop and the holes joined before can be met.
    // A hole whose first corner lies on a loop before it (a pinch point) is joined there, by a cut of no length:
    // that loop arrives at the corner from the west, along an edge at the corner's row.
    lastEdge_.assign(static_cast<std::size_t>(high.x - low.x) + 1, -1);
    arrivalRow_.assign(lastEdge_.size(), low.y - 1);
    arrival_.resize(lastEdge_.size());
    cuts_.clear();
    std::size_t next = 0;
    for (std::int32_t h = 1; h < loopCount; ++h) {
        const GridPoint corner = LoopOf(region, h)[0];
        if (h > 1 && !RasterLess(LoopOf(region, h - 1)[0], corner))
            NotATracedRegion();
        if (h == 1 || LoopOf(region, h - 1)[0].y != corner.y) {
            const std::size_t row = static_cast<std::size_t>(corner.y - low.y);
            for (std::int32_t e = rowStart_[row]; e < rowStart_[row + 1]; ++e) {
                const Edge& edge = sorted_[static_cast<std::size_t>(e)];
                if (edge.east) {
                    arrivalRow_[static_cast<std::size_t>(edge.x2 - low.x)] = corner.y;
                    arrival_[static_cast<std::size_t>(edge.x2 - low.x)] = e;
                }
            }
        }
        const std::size_t column = static_cast<std::size_t>(corner.x - low.x);
        if (arrivalRow_[column] == corner.y) {
            const Edge& edge = sorted_[static_cast<std::size_t>(arrival_[column])];
            if (edge.loop >= h)
                NotATracedRegion();
            cuts_.push_back(Cut{edge.loop, edge.index, corner.x, corner.y, h});
            continue;
        }
        for (; next < sorted_.size() && sorted_[next].y < corner.y; ++next)
            for (std::int32_t x = sorted_[next].x1; x <= sorted_[next].x2; ++x)
                lastEdge_[static_cast<std::size_t>(x - low.x)] = static_cast<std::int32_t>(next);
        const std::int32_t met = lastEdge_[static_cast<std::size_t>(corner.x - low.x)];
        if (met < 0 || sorted_[static_cast<std::size_t>(met)].loop >= h)
            NotATracedRegion();
        const Edge& edge = sorted_[static_cast<std::size_t>(met)];
        cuts_.push_back(Cut{edge.loop, edge.index, corner.x, edge.y, h});
    }
    std::sort(cuts_.begin(), cuts_.end(), [](const Cut& a, const Cut& b) {
        if (a.loop != b.loop)
            return a.loop < b.loop;
        return a.index != b.index ? a.index < b.index : a.x < b.x;
    });
    loopCuts_.assign(static_cast<std::size_t>(loopCount) + 1, 0);
    for (const Cut& cut : cuts_)
        ++loopCuts_[static_cast<std::size_t>(cut.loop) + 1];
    for (std::int32_t l = 0; l < loopCount; ++l)
        loopCuts_[static_cast<std::size_t>(l) + 1] += loopCuts_[static_cast<std::size_t>(l)];
}

void RegionFracture::walk(const Region& region)
{
    // Round the outer loop; at a cut, down to the hole, round it from its first corner and back up.
    frames_.clear();
    frames_.push_back(Frame{0, 0, loopCuts_[0], false, GridPoint{}});
    while (!frames_.empty()) {
        Frame& frame = frames_.back();
        const Loop& loop = LoopOf(region, frame.loop);
        if (!frame.pointWritten) {
            if (frame.point == static_cast<std::int32_t>(loop.size())) {
                const Frame done = frame;
                frames_.pop_back();
                if (done.loop != 0) {
                    put(loop[0]);
                    put(done.top);
                }
                continue;
            }
            put(loop[static_cast<std::size_t>(frame.point)]);
            frame.pointWritten = true;
        }
        if (frame.cut < loopCuts_[static_cast<std::size_t>(frame.loop) + 1] &&
            cuts_[static_cast<std::size_t>(frame.cut)].index == frame.point) {
            const Cut cut = cuts_[static_cast<std::size_t>(frame.cut++)];
            const GridPoint top{cut.x, cut.y};
            put(top);
            frames_.push_back(Frame{cut.hole, 0, loopCuts_[static_cast<std::size_t>(cut.hole)], false, top});
            continue;
        }
        ++frame.point;
        frame.pointWritten = false;
    }
}

const Loop& RegionFracture::operator()(const Region& region)
{
    joined_.clear();
    if (region.holes.empty()) {
        joined_ = region.outer;
        return joined_;
    }
    if (region.outer.empty())
        NotATracedRegion();
    GridPoint low = region.outer[0];
    GridPoint high = region.outer[0];
    for (GridPoint p : region.outer) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    sortEdges(region, low, high);
    findCuts(region, low, high);
    walk(region);
    if (joined_.size() > 1 && joined_.back() == joined_.front())
        joined_.pop_back();
    while (joined_.size() >= 3 && GoesStraightOn(joined_[joined_.size() - 2], joined_.back(), joined_.front()))
        joined_.pop_back();
    return joined_;
}

Loop Fracture(const Region& region)
{
    RegionFracture fracture;
    return fracture(region);
}

OutlineSummary TraceRows(std::int32_t width, std::int32_t height, const InkRowReader& readRow, OnTracedRegion onRegion)
{
    OutlineTracer tracer(width, height, std::move(onRegion));
    std::vector<std::uint64_t> row(static_cast<std::size_t>((width + 63) / 64));
    for (std::int32_t r = 0; r < height; ++r) {
        readRow(r, row.data());
        tracer.addRow(row.data());
    }
    tracer.finish();
    return {tracer.counts(), tracer.strokeWidth()};
}

}  // namespace tessoval
