// A Gerber set: one file a layer and the job file that lists them, named from the output's stem as KiCad names
// the files it plots ("logo-F_Cu.gbr", "logo-F_Silkscreen.gbr", "logo-job.gbrjob"). Copper is numbered from the
// top by the set's own copper layers: Copper,L1,Top, then Copper,L2,Inr .., B.Cu Copper,Ln,Bot.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "settings/Values.h"

namespace tessoval {

// The part of a file's name KiCad gives the layer: its name with '.' as '_', the silkscreens and drawings by their
// shown names ("F_Cu", "F_Silkscreen", "User_Drawings"); empty for a code without a KiCad layer.
std::string GerberSetLayerPart(LayerCode code);

// What comes before the layer's part: the output's name without its extension ("out/logo" of "out/logo.gbr").
std::string GerberSetStem(const std::string& output);

// "STEM-F_Cu.gbr" and "STEM-job.gbrjob".
std::string GerberSetFileName(const std::string& stem, LayerCode code);
std::string GerberJobFileName(const std::string& stem);

// The X2 file function of a layer in a set of these layers (its copper counted); polarity as for one file, the
// board outline and drawings "Positive" (a set's job file gives every file a polarity).
std::string GerberSetFileFunction(LayerCode code, std::span<const LayerCode> layers);
std::string_view GerberSetFilePolarity(LayerCode code);

// How many of `layers` are copper.
int GerberSetCopperCount(std::span<const LayerCode> layers);

// The job file's date, "2027-01-02T03:04:05+00:00" in UTC: SOURCE_DATE_EPOCH's when it holds a number of
// seconds, else `now`'s.
std::string GerberJobDate(const char* sourceDateEpoch, std::int64_t now);

// The job file (JSON): its header with `date`, the board (`name`, its size in nm, the set's copper count), and
// each file of the set with its function and polarity, in the order of `layers`. Paths are the files' bare names.
std::string GerberJobText(std::string_view stem, std::span<const LayerCode> layers, std::int64_t widthNm,
                          std::int64_t heightNm, std::string_view date);

}  // namespace tessoval
