// A Gerber set written all or none: a file a layer and the job file, each written to a temporary first and
// renamed into place in order only when every one is whole. Both programs write their sets through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/LayeredBoard.h"

namespace tessoval {

// The set's files for the output name: a file a layer in the set's order, then the job file, which lists the
// Gerber files alone, so a file of another kind (a drill file) goes in before it.
struct GerberSetNames {
    std::string stem;
    std::vector<std::string> files;  // the job file last
    std::size_t gerberFiles = 0;     // the Gerber files come first; the drill file, when the set has holes, next
};
GerberSetNames NamesOfGerberSet(const std::string& output, const LayeredSet& set);

// Writes the set's planes of `ink` (prepared by PrepareLayeredSet), its drill file when it has holes, and the job
// file of `date` into temporaries,
// then renames them in order; an existing file is replaced only with `replaceExisting`. Until the first rename
// nothing the caller can see has changed. Returns a summary a layer. On a failure, `failing` is the index of the
// file in hand and the error is thrown on.
std::vector<BoardSummary> WriteGerberSetFiles(const LayeredInk& ink, const LayeredSet& set, const BoardRequest& request,
                                              const GerberSetNames& names, bool replaceExisting,
                                              const std::string& date, const PercentListener& onPercentChange,
                                              std::size_t& failing);

}  // namespace tessoval
