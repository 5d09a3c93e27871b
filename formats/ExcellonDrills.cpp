// The drill file of a Gerber set.
#include "formats/ExcellonDrills.h"

#include <algorithm>
#include <vector>

#include "shapes/DecimalText.h"

namespace tessoval {
namespace {

// Micrometres, as KiCad writes a metric drill file: "150.2", "147.0" (a point and one digit at least).
std::string Coordinate(std::int64_t nm)
{
    const std::int64_t um = nm >= 0 ? (nm + 500) / 1000 : -((-nm + 500) / 1000);
    char text[32];
    std::string out(text, PutDecimal(text, um, 3));
    if (out.find('.') == std::string::npos)
        out += ".0";
    return out;
}

// A tool's diameter with three decimals: "1.600".
std::string ToolDiameter(std::int64_t nm)
{
    const std::int64_t um = (nm + 500) / 1000;
    std::string text = std::to_string(um / 1000);
    text += '.';
    const std::int64_t fraction = um % 1000;
    text += static_cast<char>('0' + fraction / 100);
    text += static_cast<char>('0' + fraction / 10 % 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace

std::string GerberDrillFileName(const std::string& stem)
{
    return stem + "-NPTH.drl";
}

std::string ExcellonDrillText(std::span<const Drill> drills, std::int64_t heightNm, int copperLayers)
{
    std::vector<std::int64_t> diameters;
    for (const Drill& drill : drills)
        diameters.push_back(drill.diameter);
    std::sort(diameters.begin(), diameters.end());
    diameters.erase(std::unique(diameters.begin(), diameters.end()), diameters.end());

    std::string text = "M48\n"
                       "; DRILL file {Tessoval 2.0}\n"
                       "; FORMAT={-:-/ absolute / metric / decimal}\n"
                       "; #@! TF.GenerationSoftware,Tessoval,Tessoval,2.0\n"
                       "; #@! TF.FileFunction,NonPlated,1," + std::to_string(std::max(copperLayers, 2)) + ",NPTH\n"
                       "FMAT,2\n"
                       "METRIC\n";
    for (std::size_t t = 0; t < diameters.size(); ++t) {
        text += "; #@! TA.AperFunction,NonPlated,NPTH,ComponentDrill\nT";
        text += std::to_string(t + 1);
        text += 'C';
        text += ToolDiameter(diameters[t]);
        text += '\n';
    }
    text += "%\nG90\nG05\n";
    for (std::size_t t = 0; t < diameters.size(); ++t) {
        text += 'T';
        text += std::to_string(t + 1);
        text += '\n';
        for (const Drill& drill : drills) {
            if (drill.diameter != diameters[t])
                continue;
            text += 'X';
            text += Coordinate(drill.x);
            text += 'Y';
            text += Coordinate(heightNm - drill.y);
            text += '\n';
        }
    }
    text += "M30\n";
    return text;
}

}  // namespace tessoval
