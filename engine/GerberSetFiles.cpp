// A Gerber set's files, written to temporaries and renamed in order.
#include "engine/GerberSetFiles.h"

#include <memory>

#include "formats/ExcellonDrills.h"
#include "formats/GerberSet.h"
#include "io/FileSystem.h"

namespace tessoval {

GerberSetNames NamesOfGerberSet(const std::string& output, const LayeredSet& set)
{
    GerberSetNames names;
    names.stem = GerberSetStem(output);
    for (const LayerCode code : set.layers)
        names.files.push_back(GerberSetFileName(names.stem, code));
    names.gerberFiles = names.files.size();
    if (set.drilled)
        names.files.push_back(GerberDrillFileName(names.stem));
    names.files.push_back(GerberJobFileName(names.stem));
    return names;
}

std::vector<BoardSummary> WriteGerberSetFiles(const LayeredInk& ink, const LayeredSet& set, const BoardRequest& request,
                                              const GerberSetNames& names, bool replaceExisting,
                                              const std::string& date, const PercentListener& onPercentChange,
                                              std::size_t& failing)
{
    const std::vector<std::string>& files = names.files;
    failing = 0;
    std::vector<std::unique_ptr<ReplacingFile>> open;
    for (; failing < files.size(); ++failing)
        open.push_back(std::make_unique<ReplacingFile>(files[failing], replaceExisting));
    failing = 0;
    std::vector<BoardSummary> written = WriteLayeredSet(
        ink, request,
        [&](std::size_t i) -> OutputSink& {
            if (i > 0)
                open[i - 1]->file().close();
            failing = i;
            return open[i]->file();
        },
        onPercentChange);
    if (names.gerberFiles > 0)
        open[failing]->file().close();
    if (set.drilled) {
        failing = names.gerberFiles;
        TextFile& drills = open[failing]->file();
        drills.write(ExcellonDrillText(set.drills, set.heightNm, GerberSetCopperCount(set.layers)));
        drills.close();
    }
    // A set of holes alone has the board's size too.
    std::int64_t widthNm = set.widthNm;
    std::int64_t heightNm = set.heightNm;
    if (!written.empty()) {
        widthNm = std::int64_t{written.front().width} * written.front().pitch;
        heightNm = std::int64_t{written.front().height} * written.front().pitch;
    }
    failing = files.size() - 1;
    TextFile& job = open.back()->file();
    job.write(GerberJobText(names.stem, set.layers, widthNm, heightNm, date));
    job.close();
    for (failing = 0; failing < open.size(); ++failing)
        open[failing]->commit(replaceExisting);
    return written;
}

}  // namespace tessoval
