// The names and the job file of a Gerber set.
#include "formats/GerberSet.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

#include "formats/LayerNames.h"
#include "shapes/DecimalText.h"

namespace tessoval {
namespace {

// Copper from the top: F.Cu, In1.Cu .. In6.Cu, B.Cu.
constexpr std::array<LayerCode, 8> kCopperTopDown = {1, 2, 3, 4, 5, 9, 10, 6};

bool IsCopper(LayerCode code)
{
    return std::find(kCopperTopDown.begin(), kCopperTopDown.end(), code) != kCopperTopDown.end();
}

// A JSON string's text; layer parts and stems of file names need only quotes and backslashes escaped, and any
// control character is written as \u00XX.
std::string Quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            static const char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string BareName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The project's GUID, the same for the same name: its first 16 bytes, padded with 'X', as a version 4 UUID.
std::string ProjectGuid(std::string_view name)
{
    unsigned char bytes[16];
    for (std::size_t i = 0; i < 16; ++i)
        bytes[i] = i < name.size() ? static_cast<unsigned char>(name[i]) : static_cast<unsigned char>('X');
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string Millimetres(std::int64_t nm)
{
    char text[32];
    return std::string(text, PutDecimal(text, nm, 6));
}

}  // namespace

std::string GerberSetLayerPart(LayerCode code)
{
    switch (code) {
    case 7: return "F_Silkscreen";
    case 8: return "B_Silkscreen";
    case 12: return "User_Drawings";
    default: break;
    }
    std::string part(KiCadLayerName(code));
    std::replace(part.begin(), part.end(), '.', '_');
    return part;
}

std::string GerberSetStem(const std::string& output)
{
    const std::size_t slash = output.rfind('/');
    const std::size_t dot = output.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return output;
    return output.substr(0, dot);
}

std::string GerberSetFileName(const std::string& stem, LayerCode code)
{
    return stem + "-" + GerberSetLayerPart(code) + ".gbr";
}

std::string GerberJobFileName(const std::string& stem)
{
    return stem + "-job.gbrjob";
}

std::string GerberSetFileFunction(LayerCode code, std::span<const LayerCode> layers)
{
    if (!IsCopper(code))
        return std::string(GerberFileFunction(code));
    int number = 0;
    for (const LayerCode copper : kCopperTopDown) {
        if (std::find(layers.begin(), layers.end(), copper) != layers.end())
            ++number;
        if (copper == code)
            break;
    }
    // The side is the layer's own: bottom copper alone is the bottom of a board of one copper layer.
    const char* const side = code == 1 ? "Top" : code == 6 ? "Bot" : "Inr";
    return "Copper,L" + std::to_string(number) + "," + side;
}

int GerberSetCopperCount(std::span<const LayerCode> layers)
{
    return static_cast<int>(std::count_if(layers.begin(), layers.end(), IsCopper));
}

std::string_view GerberSetFilePolarity(LayerCode code)
{
    const std::string_view polarity = GerberFilePolarity(code);
    return polarity.empty() && !KiCadLayerName(code).empty() ? "Positive" : polarity;
}

std::string GerberJobDate(const char* sourceDateEpoch, std::int64_t now)
{
    std::int64_t seconds = now;
    if (sourceDateEpoch != nullptr && *sourceDateEpoch != '\0') {
        char* end = nullptr;
        const long long given = std::strtoll(sourceDateEpoch, &end, 10);
        if (*end == '\0' && given >= 0)
            seconds = given;
    }
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return text;
}

std::string GerberJobText(std::string_view stem, std::span<const LayerCode> layers, std::int64_t widthNm,
                          std::int64_t heightNm, std::string_view date)
{
    const std::string name = BareName(std::string(stem));
    const auto copper = std::count_if(layers.begin(), layers.end(), IsCopper);
    std::string text = "{\n"
                       "  \"Header\": {\n"
                       "    \"GenerationSoftware\": {\n"
                       "      \"Vendor\": \"Tessoval\",\n"
                       "      \"Application\": \"Tessoval\",\n"
                       "      \"Version\": \"2.0\"\n"
                       "    },\n"
                       "    \"CreationDate\": " + Quoted(date) + "\n"
                       "  },\n"
                       "  \"GeneralSpecs\": {\n"
                       "    \"ProjectId\": {\n"
                       "      \"Name\": " + Quoted(name) + ",\n"
                       "      \"GUID\": " + Quoted(ProjectGuid(name)) + ",\n"
                       "      \"Revision\": \"rev?\"\n"
                       "    },\n"
                       "    \"Size\": {\n"
                       "      \"X\": " + Millimetres(widthNm) + ",\n"
                       "      \"Y\": " + Millimetres(heightNm) + "\n"
                       "    },\n"
                       "    \"LayerNumber\": " + std::to_string(copper) + "\n"
                       "  },\n"
                       "  \"FilesAttributes\": [";
    const char* separator = "\n";
    for (const LayerCode code : layers) {
        text += separator;
        text += "    {\n"
                "      \"Path\": " + Quoted(BareName(GerberSetFileName(std::string(stem), code))) + ",\n"
                "      \"FileFunction\": " + Quoted(GerberSetFileFunction(code, layers)) + ",\n"
                "      \"FilePolarity\": " + Quoted(GerberSetFilePolarity(code)) + "\n"
                "    }";
        separator = ",\n";
    }
    text += "\n  ]\n}\n";
    return text;
}

}  // namespace tessoval
