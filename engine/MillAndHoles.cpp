// The mill on the board outline and the drill on the holes.
#include "engine/MillAndHoles.h"

#include <algorithm>
#include <cmath>

#include "engine/CurveBoard.h"
#include "engine/LayeredBoard.h"
#include "shapes/Size.h"

namespace tessoval {
namespace {

// The pixels whose centres lie within a hole: its box in the picture's pixels.
PlaceBox BoxOf(const Drill& drill, std::int64_t pitch)
{
    const double p = static_cast<double>(pitch);
    const double r = static_cast<double>(drill.diameter) / 2;
    const auto first = [&](std::int64_t centre) {
        return std::max(0, static_cast<std::int32_t>(std::ceil((static_cast<double>(centre) - r) / p - 0.5)));
    };
    const auto last = [&](std::int64_t centre, std::int32_t from) {
        return std::max(from, static_cast<std::int32_t>(std::floor((static_cast<double>(centre) + r) / p - 0.5)));
    };
    PlaceBox box{first(drill.x), first(drill.y), 0, 0};
    box.right = last(drill.x, box.left);
    box.bottom = last(drill.y, box.top);
    return box;
}

struct Vector {
    double x = 0;
    double y = 0;
};

Vector Between(const CurvePoint& from, const CurvePoint& to)
{
    return {static_cast<double>(to.x - from.x), static_cast<double>(to.y - from.y)};
}

double Cross(Vector a, Vector b) { return a.x * b.y - a.y * b.x; }
double Dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y; }

// A piece's direction where it leaves its start and where it reaches its end (a curve's control points may lie on
// its ends: then the next control point gives the direction).
Vector StartDirection(const CurvePoint& from, const CurvePiece& piece)
{
    if (!piece.curve)
        return Between(from, piece.end);
    for (const CurvePoint& next : {piece.control1, piece.control2, piece.end})
        if (next != from)
            return Between(from, next);
    return {};
}

Vector EndDirection(const CurvePoint& from, const CurvePiece& piece)
{
    if (!piece.curve)
        return Between(from, piece.end);
    for (const CurvePoint& before : {piece.control2, piece.control1, from})
        if (before != piece.end)
            return Between(before, piece.end);
    return {};
}

// Twice the loop's signed area from its chords: its sense of turning, x right and y down.
double SignedArea(const CurveLoop& loop)
{
    double area = 0;
    const std::size_t n = loop.chords.size();
    for (std::size_t i = 0; i < n; ++i) {
        const CurvePoint& a = loop.chords[i];
        const CurvePoint& b = loop.chords[(i + 1) % n];
        area += static_cast<double>(a.x) * static_cast<double>(b.y) -
                static_cast<double>(b.x) * static_cast<double>(a.y);
    }
    return area;
}

// Points along a curve piece where its bend is checked.
constexpr int kBendSamples = 16;
// Pieces that meet at a turn below this (in radians) meet smoothly: the fit joins curves so, up to rounding.
constexpr double kSmoothJoin = 0.02;

}  // namespace

std::vector<PlaceBox> TightInsideBends(const std::vector<CurveRegion>& regions, std::int64_t millRadius,
                                       std::int64_t pitch)
{
    std::vector<PlaceBox> places;
    const double radius = static_cast<double>(millRadius);
    const auto pixel = [pitch](double nm) {
        return static_cast<std::int32_t>(std::max(0.0, std::floor(nm / static_cast<double>(pitch))));
    };
    for (const CurveRegion& region : regions) {
        if (region.exact)
            continue;
        for (std::size_t l = 0; l < region.loops.size(); ++l) {
            const CurveLoop& loop = region.loops[l];
            const std::size_t n = loop.pieces.size();
            if (n == 0)
                continue;
            // Inside bends turn against the outer loop's sense (the board within it) and with a hole's (the board
            // around it).
            const double sense = SignedArea(loop) > 0 ? 1.0 : -1.0;
            const double inward = l == 0 ? -sense : sense;
            std::vector<CurvePoint> starts(n);
            starts[0] = loop.start;
            for (std::size_t i = 1; i < n; ++i)
                starts[i] = loop.pieces[i - 1].end;
            // Each piece's tight points (with the corner at its start), in order along the loop.
            std::vector<std::vector<Vector>> tight(n);
            for (std::size_t i = 0; i < n; ++i) {
                const CurvePiece& piece = loop.pieces[i];
                const std::size_t before = (i + n - 1) % n;
                const Vector in = EndDirection(starts[before], loop.pieces[before]);
                const Vector out = StartDirection(starts[i], piece);
                const double turn = std::atan2(Cross(in, out), Dot(in, out));
                if (std::abs(turn) > kSmoothJoin && turn * inward > 0)
                    tight[i].push_back({static_cast<double>(starts[i].x), static_cast<double>(starts[i].y)});
                if (!piece.curve)
                    continue;
                const Vector p0{static_cast<double>(starts[i].x), static_cast<double>(starts[i].y)};
                const Vector p1{static_cast<double>(piece.control1.x), static_cast<double>(piece.control1.y)};
                const Vector p2{static_cast<double>(piece.control2.x), static_cast<double>(piece.control2.y)};
                const Vector p3{static_cast<double>(piece.end.x), static_cast<double>(piece.end.y)};
                for (int k = 0; k <= kBendSamples; ++k) {
                    const double t = static_cast<double>(k) / kBendSamples;
                    const double u = 1 - t;
                    // The first and second derivatives of the cubic at t.
                    const Vector d1{3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x)),
                                    3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y))};
                    const Vector d2{6 * (u * (p2.x - 2 * p1.x + p0.x) + t * (p3.x - 2 * p2.x + p1.x)),
                                    6 * (u * (p2.y - 2 * p1.y + p0.y) + t * (p3.y - 2 * p2.y + p1.y))};
                    const double speed = std::hypot(d1.x, d1.y);
                    const double bend = Cross(d1, d2);
                    // Curvature bend / speed³ above 1 / radius, turning inward.
                    if (speed > 0 && bend * inward > 0 && std::abs(bend) * radius > speed * speed * speed) {
                        const double b = u * u * u, c = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
                        tight[i].push_back({b * p0.x + c * p1.x + d * p2.x + e * p3.x,
                                            b * p0.y + c * p1.y + d * p2.y + e * p3.y});
                    }
                }
            }
            // Runs of pieces with tight points, the run that wraps past the loop's start joined to its end.
            std::size_t first = 0;
            while (first < n && !tight[first].empty())
                ++first;
            if (first == n)
                first = 0;  // every piece is tight: one stretch from the start
            std::optional<PlaceBox> open;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = (first + k) % n;
                if (tight[i].empty()) {
                    if (open)
                        places.push_back(*open);
                    open.reset();
                    continue;
                }
                for (const Vector& point : tight[i]) {
                    const std::int32_t c = pixel(point.x), r = pixel(point.y);
                    if (!open)
                        open = PlaceBox{c, r, c, r};
                    open->left = std::min(open->left, c);
                    open->right = std::max(open->right, c);
                    open->top = std::min(open->top, r);
                    open->bottom = std::max(open->bottom, r);
                }
            }
            if (open)
                places.push_back(*open);
        }
    }
    return places;
}

namespace {

// A plane's ink as the tracer reads it: packed words, the leftmost column in the top bit.
struct PlaneInkWords {
    const BitPlane& plane;
    std::int32_t width() const { return plane.width(); }
    std::int32_t height() const { return plane.height(); }
    std::uint64_t inkWord(int row, int word) const
    {
        std::uint64_t bits = plane.row(row)[word];
        bits = ((bits >> 1) & 0x5555555555555555u) | ((bits & 0x5555555555555555u) << 1);
        bits = ((bits >> 2) & 0x3333333333333333u) | ((bits & 0x3333333333333333u) << 2);
        bits = ((bits >> 4) & 0x0F0F0F0F0F0F0F0Fu) | ((bits & 0x0F0F0F0F0F0F0F0Fu) << 4);
        return __builtin_bswap64(bits);
    }
};

}  // namespace

std::vector<PlaceBox> TightBendsOfBoard(const BitPlane& board, const BoardRequest& request, const FabPreset& preset,
                                        std::int64_t pitch)
{
    if (!preset.millRadius)
        return {};
    const auto quiet = [](int) {};
    const FittedBoard fitted = FitBoard(PlaneInkWords{board}, pitch, request, quiet);
    return TightInsideBends(fitted.fitted, *preset.millRadius, pitch);
}

std::optional<std::string> TightBendsMessage(const FabPreset& preset, const std::vector<PlaceBox>& placesAsGiven,
                                             std::int64_t pitch, const std::string& layerName)
{
    if (placesAsGiven.empty() || !preset.millRadius)
        return std::nullopt;
    const std::size_t count = placesAsGiven.size();
    std::string message = std::to_string(count) + (count == 1 ? " inside bend is" : " inside bends are") +
                          " tighter than the " + MillimetreText(*preset.millRadius) + " mm radius of " +
                          std::string(preset.title) + "'s mill (" + layerName + "):";
    for (std::size_t i = 0; i < count && i < kListedPlaces; ++i)
        message += "\n  " + PlaceText(placesAsGiven[i], pitch);
    if (count > kListedPlaces)
        message += "\n  and " + std::to_string(count - kListedPlaces) + " more";
    return message;
}

std::optional<std::string> SharpCornersNote(const FabPreset& preset, const BitPlane& board)
{
    if (!preset.millCorners)
        return std::nullopt;
    const std::uint64_t corners = InsideCorners(board);
    if (corners == 0)
        return std::nullopt;
    const char* const sharp =
        corners == 1 ? " inside corner is sharp: a mill rounds it" : " inside corners are sharp: a mill rounds them";
    return std::to_string(corners) + sharp + "; write the outline with --outline curves";
}

void CheckHoleSizes(const FabPreset& preset, std::span<const Drill> drills, std::int64_t pitch,
                    const std::string& layerName, RuleReport& report)
{
    if (!preset.nonPlatedHole)
        return;
    const std::int64_t least = *preset.nonPlatedHole;
    std::uint64_t small = 0;
    std::string list;
    for (const Drill& drill : drills) {
        if (drill.diameter >= least)
            continue;
        ++small;
        if (small <= kListedPlaces)
            list += "\n  " + MillimetreText(drill.diameter) + " mm at " + PlaceText(BoxOf(drill, pitch), pitch);
    }
    if (small == 0)
        return;
    report.broken = true;
    report.places += small;
    std::string message = std::to_string(small) + (small == 1 ? " hole is" : " holes are") + " smaller than the " +
                          MillimetreText(least) + " mm that " + std::string(preset.title) +
                          " drills unplated (" + layerName + "):" + list;
    if (small > kListedPlaces)
        message += "\n  and " + std::to_string(small - kListedPlaces) + " more";
    report.messages.push_back(std::move(message));
}

RuleReport CheckHolesAndOutline(const LayeredInk& ink, const BoardRequest& request, const FabPreset& preset)
{
    RuleReport report;
    if (const LayeredInk::Plane* drills = ink.find(kDrills); drills != nullptr && preset.nonPlatedHole) {
        const std::int64_t pitch = ArtworkPitch(ink, request);
        std::vector<Drill> found;
        try {
            found = FindDrills(drills->words, ink.wordsPerRow(), ink.width(), ink.height(), pitch);
        } catch (const DrillError& error) {
            throw BoardError(error.what());
        }
        CheckHoleSizes(preset, found, pitch, "Drills", report);
    }
    if (const LayeredInk::Plane* board = ink.find(kBoardOutline); board != nullptr) {
        BoardRequest outline = request;
        outline.settings.layer = kBoardOutline;
        const BitPlane plane = PlaneOf(PlaneWords(ink, *board));
        if (!FitsCurves(outline)) {
            report.note = SharpCornersNote(preset, plane);
        } else if (preset.millRadius) {
            // Fitted as drawn: the places are in the picture as given.
            const std::int64_t pitch = ArtworkPitch(ink, request);
            if (auto message = TightBendsMessage(preset, TightBendsOfBoard(plane, outline, preset, pitch), pitch,
                                                 "Edge.Cuts"))
                report.messages.push_back(std::move(*message));
        }
    }
    return report;
}

}  // namespace tessoval
