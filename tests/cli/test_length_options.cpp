// The converter's length options read one way: every spelling that one of them takes, each of them takes, to the
// same nanometre; what one refuses, each refuses, in its own words; each keeps its own range.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Options.h"

namespace tessoval::cli {
namespace {

// One length option and the command line around it.
struct LengthOption {
    const char* name;
    std::vector<std::string> before;  // what the option needs beside it
    std::vector<std::string> after;
    std::string refusal;              // its message, up to the text quoted
    std::int64_t most;                // the longest length it takes, in nm
};

const LengthOption kOptions[] = {
    {"--pitch", {"--format", "kicad"}, {"logo.bmp"}, "--pitch takes a length, a number with mm, mil or in",
     INT64_C(1'000'000'000'000)},
    {"--size", {"--format", "kicad"}, {"logo.bmp"}, "--size takes a length, a number with mm, mil or in",
     INT64_C(1'000'000'000'000)},
    {"--height", {"--text", "a"}, {}, "height must be a length up to 1000mm, a number with mm, mil or in",
     INT64_C(1'000'000'000)},
};

// The length the option was given, in nm, or the usage error's text.
struct Parsed {
    std::optional<std::int64_t> length;
    std::string error;
};

Parsed Parse(const LengthOption& option, const std::string& text, bool joined)
{
    std::vector<std::string> words{"tessoval-convert"};
    words.insert(words.end(), option.before.begin(), option.before.end());
    if (joined) {
        words.push_back(std::string(option.name) + "=" + text);
    } else {
        words.emplace_back(option.name);
        words.push_back(text);
    }
    words.insert(words.end(), option.after.begin(), option.after.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    try {
        const std::optional<Options> options = ParseArguments(static_cast<int>(argv.size()), argv.data());
        if (!options)
            return {std::nullopt, "no options"};
        if (option.name == std::string("--height"))
            return {options->heightNm, ""};
        if (option.name == std::string("--size"))
            return {options->sizeNm, ""};
        return {options->size.length, ""};
    } catch (const UsageError& error) {
        return {std::nullopt, error.text};
    }
}

struct Spelling {
    const char* text;
    std::int64_t nanometres;
};

// Units in any case, a bare number in mm, a point with no digits on one side, leading zeros, more decimals than a
// nanometre holds (rounded, halves up).
const Spelling kSpellings[] = {
    {"5mm", 5'000'000},     {"5MM", 5'000'000},       {"5Mm", 5'000'000},       {"5", 5'000'000},
    {"5.", 5'000'000},      {".5", 500'000},          {"0005mm", 5'000'000},    {"2mil", 50'800},
    {"2MIL", 50'800},       {"2Mil", 50'800},         {"0.5in", 12'700'000},    {"0.5IN", 12'700'000},
    {"0.1mm", 100'000},     {"0.1MM", 100'000},       {"0.0000005mm", 1},       {"5.0000000004mm", 5'000'000},
    {"196.850394mil", 5'000'000}, {"0.19685In", 4'999'990}, {"1000mm", 1'000'000'000}, {"39.37in", 999'998'000},
};

TEST(LengthOptions, EveryOptionTakesEverySpellingToTheSameNanometre)
{
    for (const LengthOption& option : kOptions)
        for (const Spelling& spelling : kSpellings)
            for (const bool joined : {false, true}) {
                const Parsed parsed = Parse(option, spelling.text, joined);
                EXPECT_EQ(parsed.error, "") << option.name << " " << spelling.text;
                EXPECT_EQ(parsed.length, spelling.nanometres) << option.name << " " << spelling.text;
            }
}

// Not a length at all: no number, another unit, a sign, an exponent, spaces, two points, a length of nothing.
const char* const kNotLengths[] = {"",     "mm",    "MM",    "5cm",   "5 mm", " 5",  "5mm ",    "-5mm",  "+5mm",
                                   "5e1",  "1.2.3", ".",     ".mm",   "0",    "0mm", "0.0000004mm", "5mmm", "5inch",
                                   "5m m", "0x10",  "5mils", "５mm"};

TEST(LengthOptions, EveryOptionRefusesWhatIsNoLengthInItsOwnWords)
{
    for (const LengthOption& option : kOptions)
        for (const char* text : kNotLengths) {
            const Parsed parsed = Parse(option, text, true);
            EXPECT_EQ(parsed.length, std::nullopt) << option.name << " " << text;
            EXPECT_EQ(parsed.error, option.refusal + ", not '" + text + "'") << option.name << " " << text;
        }
}

// Each option's own range: the height stops at 1000 mm; a pitch or a size is read up to 1 km and checked against
// the pitch's range for each picture, where it is refused as that file's fault.
TEST(LengthOptions, EachOptionKeepsItsOwnRange)
{
    struct Edge {
        const char* text;
        std::int64_t nanometres;
    };
    const Edge edges[] = {
        {"1000mm", 1'000'000'000},         {"1000.000001mm", 1'000'000'001}, {"39.370079in", 1'000'000'007},
        {"1001MM", 1'001'000'000},         {"1000000mm", INT64_C(1'000'000'000'000)},
        {"39370.07874IN", INT64_C(999'999'999'996)}, {"1000000.000001mm", INT64_C(1'000'000'000'001)},
    };
    for (const LengthOption& option : kOptions)
        for (const Edge& edge : edges) {
            const Parsed parsed = Parse(option, edge.text, false);
            if (edge.nanometres <= option.most) {
                EXPECT_EQ(parsed.error, "") << option.name << " " << edge.text;
                EXPECT_EQ(parsed.length, edge.nanometres) << option.name << " " << edge.text;
            } else {
                EXPECT_EQ(parsed.error, option.refusal + ", not '" + edge.text + "'") << option.name << " " << edge.text;
            }
        }
}

}  // namespace
}  // namespace tessoval::cli
