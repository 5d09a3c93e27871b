// The board maker's rules on a conversion's ink: which rule the layer gets, the checks, their messages.
#include "engine/BoardRules.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/CurveBoard.h"
#include "engine/Engine.h"
#include "engine/LayeredBoard.h"
#include "engine/MillAndHoles.h"
#include "formats/Formats.h"
#include "formats/LayerNames.h"
#include "shapes/ArtworkView.h"
#include "shapes/Crop.h"
#include "shapes/Size.h"

namespace tessoval {
namespace {

struct PictureWords {
    const InkPicture& picture;
    std::int32_t width() const { return picture.width(); }
    std::int32_t height() const { return picture.height(); }
    std::uint64_t inkWord(int row, int word) const { return picture.inkWord(row, word); }
};

// The ink as the request converts it, and where its pixels lie in the picture as given.
struct ConvertedInk {
    BitPlane ink;
    InkBox crop;  // of the mirrored picture; the whole picture without a crop
    std::int32_t pictureWidth = 0;
    bool mirror = false;

    PlaceBox inPicture(PlaceBox box) const
    {
        box.left += crop.left;
        box.right += crop.left;
        box.top += crop.top;
        box.bottom += crop.top;
        if (mirror)
            box = {pictureWidth - 1 - box.right, box.top, pictureWidth - 1 - box.left, box.bottom};
        return box;
    }
};

ConvertedInk ReadInk(const InkPicture& picture, const BoardRequest& request, const std::optional<InkBox>& cropBox)
{
    ConvertedInk converted;
    converted.pictureWidth = picture.width();
    converted.mirror = request.artwork.mirror;
    const PictureWords words{picture};
    const ArtworkWords<PictureWords> artwork(words, request.artwork.negative, request.artwork.mirror);
    converted.crop = {0, 0, picture.width(), picture.height()};
    if (request.crop)
        converted.crop = cropBox ? *cropBox : FindInkBox(artwork);
    converted.ink = PlaneOf(CroppedWords<ArtworkWords<PictureWords>>(artwork, converted.crop), std::max(1, request.jobs));
    return converted;
}

// One check: a rule's width on a plane.
struct Check {
    const BitPlane* material;
    bool outsideIsMaterial;
    std::int64_t width;
    std::string noun;     // "strokes", "gaps", "openings", "mask bridges": the fix's words
    std::string failing;  // "thinner than the 0.15 mm that JLCPCB makes on silkscreen (F.SilkS)"
    BitPlane touches;     // for gaps: where ink touches at a corner alone, a gap of nothing at every size
};

// The rows that fail at the pitch, as bands of whole rows with a margin around them: at any smaller ratio of width
// to pitch only pixels that fail here can fail, and whether they do depends on the material within the margin.
struct Band {
    std::int32_t first;  // rows checked
    std::int32_t last;
    std::int32_t from;  // rows read
    std::int32_t to;
};

std::vector<Band> BandsOf(const BitPlane& failing, std::int32_t margin)
{
    std::vector<Band> bands;
    const std::int32_t h = failing.height();
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint64_t* row = failing.row(r);
        if (std::none_of(row, row + failing.words(), [](std::uint64_t word) { return word != 0; }))
            continue;
        if (!bands.empty() && bands.back().last + 2 * margin >= r) {
            bands.back().last = r + 1;
        } else {
            bands.push_back({r, r + 1, 0, 0});
        }
    }
    for (Band& band : bands) {
        band.from = std::max(0, band.first - margin);
        band.to = std::min(h, band.last + margin);
    }
    return bands;
}

// The pixels of the places a size is checked on below which they are checked on one thread.
constexpr std::int64_t kAreaForThreads = std::int64_t{1} << 21;

// Whether the rule passes on the rows of each band, read with their margins; or, where every place is known, in
// each place's box, read with the margin around it: a line of failing pixels across or down stays in its place.

bool Passes(const Check& check, const std::vector<Band>& bands, const Places& places, std::int32_t margin,
            DiscRule rule, int jobs)
{
    const BitPlane& material = *check.material;
    if (places.count == places.first.size()) {
        // Each place on its own; the rule passes where it passes in every one. Small places are checked in turn on
        // the caller's thread, which stops at the first that fails: handing them to threads costs more than they do.
        std::int64_t area = 0;
        for (const PlaceBox& box : places.first)
            area += (std::int64_t{box.right - box.left} + 1 + 2 * margin) *
                    (std::int64_t{box.bottom - box.top} + 1 + 2 * margin);
        std::atomic<bool> failed{false};
        ForEachOnThreads(static_cast<int>(places.first.size()), area < kAreaForThreads ? 1 : jobs, [&](int index) {
            if (failed.load(std::memory_order_relaxed))
                return;
            const PlaceBox& box = places.first[static_cast<std::size_t>(index)];
            const std::int32_t left = std::max(0, box.left - margin);
            const std::int32_t top = std::max(0, box.top - margin);
            const std::int32_t right = std::min(material.width() - 1, box.right + margin);
            const std::int32_t bottom = std::min(material.height() - 1, box.bottom + margin);
            BitPlane part(right - left + 1, bottom - top + 1);
            for (std::int32_t r = top; r <= bottom; ++r)
                for (std::int32_t c = left; c <= right; ++c)
                    if (material.at(c, r))
                        part.set(c - left, r - top);
            // Where the part is cut from the picture, its edge lies a margin away from the box checked.
            const BitPlane thin = TooThin(part, check.outsideIsMaterial, rule, 1);
            for (std::int32_t r = box.top; r <= box.bottom; ++r)
                for (std::int32_t c = box.left; c <= box.right; ++c)
                    if (thin.at(c - left, r - top)) {
                        failed.store(true, std::memory_order_relaxed);
                        return;
                    }
        });
        return !failed.load();
    }
    for (const Band& band : bands) {
        BitPlane part(material.width(), band.to - band.from);
        for (std::int32_t r = band.from; r < band.to; ++r)
            std::copy(material.row(r), material.row(r) + material.words(), part.row(r - band.from));
        // Rows past the picture are its outside; the rows a band is cut from lie a margin away from those checked.
        const BitPlane thin = TooThin(part, check.outsideIsMaterial, rule, jobs);
        for (std::int32_t r = band.first; r < band.last; ++r) {
            const std::uint64_t* row = thin.row(r - band.from);
            if (std::any_of(row, row + thin.words(), [](std::uint64_t word) { return word != 0; }))
                return false;
        }
    }
    return true;
}

// The pitch from which every place of the check meets its rule: the largest ratio of the rule's width to the
// pitch at which it passes, found among the ratios where a test can change (t² whole, and between two whole),
// then the least whole nanometre pitch within it. A stroke or gap of one pixel passes at t² = 1.
std::int64_t PitchNeeded(const Check& check, const BitPlane& failing, const Places& places, std::int64_t pitch,
                         int jobs)
{
    const __int128 w2 = static_cast<__int128>(check.width) * check.width;
    const __int128 p2 = static_cast<__int128>(pitch) * pitch;
    // A disc's reach, its centres' and the line across or down beside it, at the pitch given, the largest ratio.
    const std::int32_t margin = static_cast<std::int32_t>(2 * (check.width / (2 * pitch) + 3) + 4);
    const std::vector<Band> bands = BandsOf(failing, margin);
    // Keys: 2n is t² = n exactly, 2n + 1 lies between n and n + 1.
    const std::int64_t whole = static_cast<std::int64_t>(w2 / p2);
    const std::int64_t failingKey = w2 % p2 == 0 ? 2 * whole : 2 * whole + 1;
    auto rule = [](std::int64_t key) {
        return key % 2 == 0 ? DiscRule{key / 2, 1} : DiscRule{key, 2};
    };
    std::int64_t low = 2;  // passes
    std::int64_t high = failingKey;  // fails
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        if (Passes(check, bands, places, margin, rule(middle), jobs))
            low = middle;
        else
            high = middle;
    }
    const std::int64_t n = low / 2;
    // Even: t² <= n, so p² n >= w². Odd: t² < n + 1, so p² (n + 1) > w².
    auto meets = [&](std::int64_t p) {
        const __int128 square = static_cast<__int128>(p) * p;
        return low % 2 == 0 ? square * n >= w2 : square * (n + 1) > w2;
    };
    std::int64_t p = static_cast<std::int64_t>(std::sqrt(static_cast<double>(w2) / static_cast<double>(low % 2 == 0 ? n : n + 1)));
    p = std::max<std::int64_t>(p, 1);
    while (!meets(p))
        ++p;
    while (p > 1 && meets(p - 1))
        --p;
    return p;
}

std::string Capitalised(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// "41.3mm": a length in mm rounded up to a tenth.
std::string TenthsUp(std::int64_t length)
{
    const std::int64_t tenths = (length + 99'999) / 100'000;
    return MillimetreText(tenths * 100'000) + "mm";
}

// The fix of `reach` ("Strokes reach 0.15 mm") at the least pitch `needed`, in the option the user sizes the art
// with: tracks by --width, pictures drawn at a pitch by --pitch, others by --size of `width` pixels.
std::optional<std::string> FixText(const std::string& reach, std::int64_t needed, const BoardRequest& request,
                                   const RuleCheck& check, std::int32_t width)
{
    if (needed > kMaxPitch)
        return std::nullopt;
    if (request.shapes == ShapeKind::Tracks) {
        const std::int64_t mil = (needed + kNanometresPerMil - 1) / kNanometresPerMil;
        if (mil <= 99)
            return reach + " at --width " + std::to_string(mil) + " or more";
        return std::nullopt;
    }
    if (check.drawnAtPitch)
        return reach + " at --pitch " + MillimetreText(needed) + "mm or more";
    return reach + " at --size " + TenthsUp(needed * width) + " or more";
}

}  // namespace

std::string PlaceText(const PlaceBox& box, std::int64_t pitch)
{
    return MillimetreText(std::int64_t{box.left} * pitch) + ", " + MillimetreText(std::int64_t{box.top} * pitch) +
           " \u2013 " + MillimetreText((std::int64_t{box.right} + 1) * pitch) + ", " +
           MillimetreText((std::int64_t{box.bottom} + 1) * pitch) + " mm (" + std::to_string(box.left) + ", " +
           std::to_string(box.top) + " \u2013 " + std::to_string(box.right) + ", " + std::to_string(box.bottom) +
           " px)";
}

std::optional<std::string> LostMarginWarning(std::int64_t margin, std::int64_t pitch)
{
    if (margin <= 0 || margin * 2 >= pitch)
        return std::nullopt;
    return "The mask margin of " + MillimetreText(margin) + " mm is below half a pixel (" +
           MillimetreText(pitch) + " mm): the openings are the copper's";
}

namespace {

// The checks of one layer, each of a plane it reads: the ink, its background, or the mask's grown opening.
struct LayerChecks {
    const BitPlane& ink;
    int jobs;
    std::string maker;  // "JLCPCB makes"
    BitPlane background;
    BitPlane grownMask;
    std::vector<Check> checks;

    // A check of `material` against `width`, when the maker has that rule.
    void rule(const BitPlane& material, bool outside, std::optional<std::int64_t> width, std::string noun,
              std::string what)
    {
        if (!width)
            return;
        checks.push_back({&material, outside, *width, std::move(noun),
                          what + " the " + MillimetreText(*width) + " mm that " + maker + " ", {}});
        // The background of a gap is the ink's background: corners where the ink touches are gaps of nothing. The
        // ink's own background is the ink inverted, read as it is.
        if (outside)
            checks.back().touches =
                &material == &background ? Pinches(ink, jobs) : Pinches(material.inverted(jobs), jobs);
    }
};

// The checks that the layer's kind asks for, and --mask's bridges; what is no check of places (letters too low,
// sharp corners, tight bends of the outline) goes straight to the report.
void AddLayerChecks(LayerChecks& set, RuleReport& report, const FabPreset& preset, const BoardRequest& request,
                    const RuleCheck& check, const ConvertedInk& converted, std::int64_t pitch,
                    const std::string& name)
{
    const BitPlane& ink = set.ink;
    const LayerCode layer = request.settings.layer;
    const std::string& maker = set.maker;
    std::vector<Check>& checks = set.checks;
    const LayerRules rules = RulesOfLayer(layer);
    if (rules == LayerRules::Copper || rules == LayerRules::Silkscreen || rules == LayerRules::Mask)
        set.background = ink.inverted(set.jobs);
    switch (rules) {
    case LayerRules::Copper:
        set.rule(ink, false, preset.copperWidth, "strokes", "thinner than");
        set.rule(set.background, true, preset.copperGap, "gaps", "narrower than");
        for (Check& c : checks)
            c.failing += (c.noun == "strokes" ? "on copper (" : "between copper (") + name + ")";
        break;
    case LayerRules::Silkscreen:
        set.rule(ink, false, preset.silkWidth, "strokes", "thinner than");
        set.rule(set.background, true, preset.silkGap, "gaps", "narrower than");
        for (Check& c : checks)
            c.failing += (c.noun == "strokes" ? "on silkscreen (" : "between silkscreen strokes (") + name + ")";
        if (preset.silkHeight && check.letteringHeight && *check.letteringHeight < *preset.silkHeight) {
            report.broken = true;
            report.messages.push_back("Letters of --height " + MillimetreText(*check.letteringHeight) +
                                      "mm are lower than the " + MillimetreText(*preset.silkHeight) +
                                      " mm characters that " + maker + " on silkscreen (" + name + ")");
        }
        break;
    case LayerRules::Mask:
        set.rule(ink, false, preset.maskLine, "openings", "thinner than");
        set.rule(set.background, true, preset.maskBridge, "mask bridges", "narrower than");
        for (Check& c : checks)
            c.failing += (c.noun == "openings" ? "as mask art (" : "between openings (") + name + ")";
        break;
    case LayerRules::Outline:
        if (request.shapes == ShapeKind::Outlines && !FitsCurves(request)) {
            report.note = SharpCornersNote(preset, ink);
        } else if (FitsCurves(request)) {
            std::vector<PlaceBox> bends = TightBendsOfBoard(ink, request, preset, pitch);
            for (PlaceBox& box : bends)
                box = converted.inPicture(box);
            if (auto message = TightBendsMessage(preset, bends, pitch, name))
                report.messages.push_back(std::move(*message));
        }
        break;
    case LayerRules::None:
        break;
    }
    // The opening of --mask grown by its margin: the mask left between openings is a bridge.
    if (request.mask && preset.maskBridge) {
        if (const std::optional<LayerCode> mask = MaskOf(layer)) {
            set.grownMask = Grown(ink, request.maskMargin, pitch).inverted();
            set.rule(set.grownMask, true, preset.maskBridge, "mask bridges", "narrower than");
            checks.back().failing += "between openings (" + LayerNameIn(*mask, request.format) + ")";
        }
    }
}

// Each check's sweep and then its places on every thread. A gap's corners where the ink touches fail too;
// `touching` says whether there are any.
void SweepChecks(const std::vector<Check>& checks, std::int64_t pitch, int jobs, std::vector<BitPlane>& thin,
                 std::vector<Places>& found, bool& touching)
{
    for (const Check& c : checks) {
        thin.push_back(TooThin(*c.material, c.outsideIsMaterial, DiscRule::Of(c.width, pitch), jobs));
        if (c.touches.any()) {
            touching = true;
            for (std::int32_t r = 0; r < thin.back().height(); ++r)
                for (std::int32_t k = 0; k < thin.back().words(); ++k)
                    thin.back().row(r)[k] |= c.touches.row(r)[k];
        }
    }
    for (std::size_t i = 0; i < checks.size(); ++i)
        found[i] = FindPlaces(thin[i], kShownPlaces, jobs);
}

// A message for each check that fails, listing its first places in the picture; the boxes shown go to the
// report. Returns the checks that fail.
std::vector<const Check*> ReportPlaces(RuleReport& report, const std::vector<Check>& checks,
                                       const std::vector<Places>& found, const ConvertedInk& converted,
                                       std::int64_t pitch)
{
    std::vector<const Check*> failingChecks;
    for (std::size_t index = 0; index < checks.size(); ++index) {
        const Check& c = checks[index];
        const Places& places = found[index];
        if (places.count == 0)
            continue;
        report.broken = true;
        failingChecks.push_back(&c);
        report.places += places.count;
        std::string message = std::to_string(places.count) + (places.count == 1 ? " place is " : " places are ") +
                              c.failing + ":";
        for (std::size_t i = 0; i < places.first.size(); ++i) {
            const PlaceBox box = converted.inPicture(places.first[i]);
            if (report.boxes.size() < kShownPlaces) {
                report.boxes.push_back(box);
                report.convertedBoxes.push_back(places.first[i]);
            }
            if (i < kListedPlaces)
                message += "\n  " + PlaceText(box, pitch);
        }
        if (places.count > kListedPlaces)
            message += "\n  and " + std::to_string(places.count - kListedPlaces) + " more";
        report.messages.push_back(std::move(message));
    }
    return failingChecks;
}

}  // namespace

RuleReport CheckBoardRules(const InkPicture& picture, const BoardRequest& request, const RuleCheck& check)
{
    RuleReport report;
    if (check.preset == nullptr)
        return report;
    const FabPreset& preset = *check.preset;
    const ConvertedInk converted = ReadInk(picture, request, check.cropBox);
    const BitPlane& ink = converted.ink;
    const std::int64_t pitch = LayoutOf(ink.width(), ink.height(), request).pitch;
    const std::string name = LayerNameIn(request.settings.layer, request.format);
    const bool generic = preset.name == "generic";
    const int jobs = std::max(1, request.jobs);

    LayerChecks set{ink, jobs, std::string(preset.title) + (generic ? " make" : " makes"), {}, {}, {}};
    AddLayerChecks(set, report, preset, request, check, converted, pitch, name);
    const std::vector<Check>& checks = set.checks;

    bool touching = false;
    std::vector<Places> found(checks.size());
    std::vector<BitPlane> thin;
    SweepChecks(checks, pitch, jobs, thin, found, touching);
    const std::vector<const Check*> failingChecks = ReportPlaces(report, checks, found, converted, pitch);
    if (failingChecks.empty())
        return report;

    std::int64_t needed = pitch;
    std::string reach;
    for (const Check* c : failingChecks) {
        const std::size_t index = static_cast<std::size_t>(c - checks.data());
        needed = std::max(needed, PitchNeeded(*c, thin[index], found[index], pitch, jobs));
        if (reach.empty())
            reach = Capitalised(c->noun) + " reach " + MillimetreText(c->width) + " mm";
        else
            reach += " and " + c->noun + " " + MillimetreText(c->width) + " mm";
    }
    // Ink that touches at a corner is no gap at any size.
    if (touching) {
        report.fix = "Strokes that touch at a corner are parted at no size: part them in the picture";
        return report;
    }
    report.pitchNeeded = needed;
    report.fix = FixText(reach, needed, request, check, ink.width());
    return report;
}

namespace {

// The union of the planes' ink boxes after the mirror, as the layered board is cropped; nothing without ink.
std::optional<InkBox> UnionBox(const LayeredInk& ink, bool mirror)
{
    std::optional<InkBox> all;
    for (const LayeredInk::Plane& plane : ink.planes()) {
        const PlaneWords words(ink, plane);
        const InkBox box = FindInkBox(ArtworkWords<PlaneWords>(words, false, mirror));
        if (box.width == 0)
            continue;
        if (!all) {
            all = box;
            continue;
        }
        const std::int32_t right = std::max(all->left + all->width, box.left + box.width);
        const std::int32_t bottom = std::max(all->top + all->height, box.top + box.height);
        all->left = std::min(all->left, box.left);
        all->top = std::min(all->top, box.top);
        all->width = right - all->left;
        all->height = bottom - all->top;
    }
    return all;
}

}  // namespace

RuleReport CheckArtworkRules(const LayeredInk& drawn, const BoardRequest& request, const RuleCheck& check)
{
    RuleReport all;
    if (check.preset == nullptr)
        return all;
    BoardRequest plain = request;
    plain.artwork.negative = false;  // the planes are the ink as drawn
    // One plane is written as one picture (its own mask grown by the writer); several as the board maker works them.
    LayeredInk ink = drawn;
    RuleCheck each = check;
    if (ink.planes().size() > 1) {
        MakeAsTheBoardMakerDoes(ink, request);
        ink.sortBottomUp();
        plain.mask = false;
        if (request.crop)
            each.cropBox = UnionBox(ink, request.artwork.mirror);
    }
    std::int64_t needed = 0;
    std::size_t fixes = 0;
    std::optional<std::string> touching;
    const std::int32_t width = each.cropBox ? each.cropBox->width : ink.width();
    for (const LayeredInk::Plane& plane : ink.planes()) {
        // The holes and the board outline are checked as they are drilled and milled, below.
        if (plane.layer == kDrills || plane.layer == kBoardOutline)
            continue;
        plain.settings.layer = plane.layer;
        RuleReport one = CheckBoardRules(PlanePicture(ink, plane, request.artwork.threshold), plain, each);
        for (std::string& message : one.messages)
            all.messages.push_back(std::move(message));
        all.places += one.places;
        for (std::size_t i = 0; i < one.boxes.size() && all.boxes.size() < kShownPlaces; ++i) {
            all.boxes.push_back(one.boxes[i]);
            all.convertedBoxes.push_back(one.convertedBoxes[i]);
        }
        all.broken = all.broken || one.broken;
        if (one.note)
            all.note = all.note ? *all.note + "; " + *one.note : *one.note;
        if (one.fix && !one.pitchNeeded && !touching)
            touching = one.fix;
        if (one.pitchNeeded) {
            ++fixes;
            if (*one.pitchNeeded > needed) {
                needed = *one.pitchNeeded;
                all.fix = one.fix;
            }
        }
    }
    {
        RuleReport cut = CheckHolesAndOutline(drawn, request, *check.preset);
        for (std::string& message : cut.messages)
            all.messages.push_back(std::move(message));
        all.broken = all.broken || cut.broken;
        if (cut.note)
            all.note = all.note ? *all.note + "; " + *cut.note : *cut.note;
    }
    if (touching) {
        all.fix = touching;
        return all;
    }
    if (fixes == 0)
        return all;
    all.pitchNeeded = needed;
    // Several layers' rules: the size at which every one of them is met.
    if (fixes > 1)
        all.fix = FixText("Every layer meets its rules", needed, plain, check, width);
    return all;
}

}  // namespace tessoval
