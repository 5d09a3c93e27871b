// The KiCad file form of each release, from KiCad's file-format documentation: the footprint and board tokens
// that changed between KiCad 6 and KiCad 9, one row a release. The footprint and board writers take every token
// that differs from here; the geometry is the same in every form, to the nanometre.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tessoval {

// The KiCad release whose form a file is written in: 6, 7, 8 or 9.
using KiCadRelease = std::int32_t;

inline constexpr KiCadRelease kOldestKiCad = 6;
inline constexpr KiCadRelease kNewestKiCad = 9;

struct KiCadForm {
    KiCadRelease release;
    std::string_view version;    // the file's (version …): "20211014"
    std::string_view generator;  // the head's generator: "(generator tessoval)"
    // A line's or a polygon's width: before the number and after it. "(width " ")" up to 6, a stroke from 7.
    std::string_view widthOpen;
    std::string_view widthClose;
    std::string_view filled;    // a filled polygon: "(fill solid)", from 9 "(fill yes)"
    std::string_view unfilled;  // an unfilled one: "(fill none)", from 9 "(fill no)"
    // The reference and value texts: fp_text up to 7 ("(fp_text reference \"REF**\""), fields from 8
    // ("(property \"Reference\" \"REF**\"").
    bool fields;
    std::string_view hidden;     // a hidden text: " hide" up to 7, " (hide yes)" from 8
    std::string_view idOpen;     // a board item's identifier: "(tstamp " up to 7, "(uuid \"" from 8
    std::string_view idClose;    // ")" or "\")"
    std::string_view lastLines;  // written before a footprint's or a board's closing parenthesis: 9's embedded fonts
    bool layerPairs;             // the board's layer numbers are 9's (F.Cu 0, B.Cu 2, inner copper 4, 6, …)
    // The tokens that first appear in this form: no earlier form holds any of them.
    std::array<std::string_view, 6> introduced;
};

inline constexpr KiCadForm kKiCadForms[] = {
    {6, "20211014", "(generator tessoval)", "(width ", ")", "(fill solid)", "(fill none)", false, " hide",
     "(tstamp ", ")", "", false, {"(version 20211014)"}},
    {7, "20221018", "(generator tessoval)", "(stroke (width ", ") (type solid))", "(fill solid)", "(fill none)", false,
     " hide", "(tstamp ", ")", "", false, {"(version 20221018)", "(stroke ", "(type solid)"}},
    {8, "20240108", "(generator \"tessoval\") (generator_version \"2.0\")", "(stroke (width ", ") (type solid))",
     "(fill solid)", "(fill none)", true, " (hide yes)", "(uuid \"", "\")", "", false,
     {"(version 20240108)", "(generator \"", "(generator_version ", "(property ", "(hide yes)", "(uuid "}},
    {9, "20241229", "(generator \"tessoval\") (generator_version \"2.0\")", "(stroke (width ", ") (type solid))",
     "(fill yes)", "(fill no)", true, " (hide yes)", "(uuid \"", "\")", "  (embedded_fonts no)\n", true,
     {"(version 20241229)", "(fill yes)", "(fill no)", "(embedded_fonts "}},
};

// Pads (custom pads with polygon primitives and the footprint's allow_soldermask_bridges) are in every form from
// KiCad 7's on, their primitives' width and fill written alike in each.
inline constexpr KiCadRelease kOldestKiCadWithPads = 7;
inline constexpr std::string_view kPadPolygonEnd = "(width 0) (fill yes)";

// Every form, oldest first.
constexpr std::span<const KiCadForm> KiCadForms() { return kKiCadForms; }

// The form of a release; nothing for a release without one.
constexpr std::optional<KiCadForm> KiCadFormOf(KiCadRelease release)
{
    for (const KiCadForm& form : kKiCadForms)
        if (form.release == release)
            return form;
    return std::nullopt;
}

constexpr bool FormsInReleaseOrder()
{
    KiCadRelease release = kOldestKiCad;
    for (const KiCadForm& form : kKiCadForms)
        if (form.release != release++)
            return false;
    return release == kNewestKiCad + 1;
}
static_assert(FormsInReleaseOrder(), "one form a release from the oldest to the newest");

}  // namespace tessoval
