// tessoval-convert: converts a picture into a board file from the command line, with the desktop program's
// engine and byte for byte the same file. The only place that turns failures into exit codes.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <exception>
#include <filesystem>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "cli/Artwork.h"
#include "cli/DrawingLoader.h"
#include "engine/GerberSetFiles.h"
#include "engine/LayeredBoard.h"
#include "engine/MillAndHoles.h"
#include "cli/Options.h"
#include "engine/BoardRules.h"
#include "engine/HalftoneBoard.h"
#include "formats/Formats.h"
#include "formats/ExcellonDrills.h"
#include "formats/GerberSet.h"
#include "pictures/PictureBoard.h"
#include "pictures/PictureDarkness.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "io/TextFile.h"
#include "formats/LayerNames.h"
#include "settings/LayerTable.h"

namespace {

using namespace tessoval;
using namespace tessoval::cli;

// Turns the command line into checked Options, plans one Conversion for each picture and carries
// them out in order. A mistake in the arguments is thrown as UsageError and caught in main before
// a picture is opened, which gives exit code 2. A failure during a conversion is printed where it
// happens and comes back as exit code 1. A board sent to standard output moves its summary line to
// standard error, so the two never mix.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// A bar on standard error, redrawn when the percentage changes.
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    ~ProgressBar() { clear(); }
    void operator()(int percent)
    {
        if (!shown_)
            return;
        constexpr int kCells = 40;
        char line[kCells + 16];
        // Rounds down: 50 percent fills 20 of the 40 cells, 2 percent none. The first field prints
        // that many marks and the second pads an empty string to the remaining width, so the
        // closing bracket stays put. This and the buffer's size rely on percent being between 0
        // and 100.
        int filled = percent * kCells / 100;
        int length = std::snprintf(line, sizeof line, "\r%3d%% [%.*s%*s]", percent, filled,
                                   "########################################", kCells - filled, "");
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
        drawn_ = true;
    }
    void clear()
    {
        // Does nothing unless a bar is on the screen, so the calls from WriteAndClose, from
        // Convert's handler and from the destructor can follow one another and the line is wiped
        // once.
        if (drawn_) {
            static const char blank[] = "\r                                                \r";
            ::write(STDERR_FILENO, blank, sizeof blank - 1);
            drawn_ = false;
        }
    }

private:
    bool shown_;
    bool drawn_ = false;
};

// Standard error silenced for as long as it lives: some decoders print their own complaints there, and a
// failure gets its one line of ours.
class QuietStandardError {
public:
    // Works on the descriptor, not on the stdio stream, so output is silenced whichever way a
    // library writes it. This holds for the whole process, other threads included, so its lifetime
    // should stay short.
    QuietStandardError() : saved_(::dup(STDERR_FILENO))
    {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Redirects only if the old descriptor was saved, since otherwise the destructor would
        // have nothing to restore and later error messages would be lost.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStandardError()
    {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // A copy would hold the same saved descriptor and close it a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

// Fonts need a Qt application: lettering starts one (in the drawing module) on the offscreen platform, unless
// QT_QPA_PLATFORM names another, so that no display is needed; it ends with the program's last conversion.
class LetteringPlatform {
public:
    LetteringPlatform(int& argc, char** argv) { Drawing().startLettering(argc, argv); }
    ~LetteringPlatform() { Drawing().endLettering(); }
    LetteringPlatform(const LetteringPlatform&) = delete;
    LetteringPlatform& operator=(const LetteringPlatform&) = delete;
};

// The pitch lettering and SVG pictures are drawn at: that of --pitch or --dpi, else one track width.
std::int64_t DrawingPitch(const Options& options)
{
    if (options.size.kind == SizeChoice::Kind::Pitch || options.size.kind == SizeChoice::Kind::Dpi)
        return PitchOf(options.size, 1, options.settings.width);
    return std::int64_t{options.settings.width} * kNanometresPerMil;
}

// The lettering of --text, drawn at `pitch` nm a pixel.
Picture DrawnLettering(const Options& options, std::int64_t pitch)
{
    LetteringText text;
    text.text = *options.text;
    text.family = options.font;
    text.fontFile = options.fontFile;
    text.heightNm = options.heightNm;
    text.pitchNm = pitch;
    return Drawing().drawLettering(text);
}

BoardSummary WriteAndClose(const Picture& picture, const BoardRequest& request, TextFile& file, ProgressBar& bar)
{
    const BoardSummary summary = WriteBoard(picture, request, file, [&bar](int percent) { bar(percent); });
    // Closed here, not left to the destructor, so that an exception from closing reaches Convert's
    // handler before the new file is committed or a summary printed.
    file.close();
    bar.clear();
    return summary;
}

// A failure's text, with the system's words after a bare error number.
std::string Described(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "Out of memory";
    const auto* inOut = dynamic_cast<const InOutError*>(&error);
    return inOut != nullptr ? inOut->withSystemWords() : error.what();
}

// A summary line that cannot be written is a failure like any other write.
bool FlushStandardOutput()
{
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int error = errno != 0 ? errno : EIO;
    std::fprintf(stderr, "tessoval-convert: standard output: %s\n",
                 InOutError::fromErrno(error).withSystemWords().c_str());
    return false;
}

// The board maker's report, each message a warning of the file.
void PrintRules(const char* name, const RuleReport& report)
{
    for (const std::string& message : report.messages)
        std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, message.c_str());
    if (report.fix)
        std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, report.fix->c_str());
    if (report.note)
        std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, report.note->c_str());
}

// "12 silkscreen pixels cut where the mask is open", or with a maker's clearance "... cut within 0.15 mm of the
// mask's openings".
std::string SilkscreenCutText(std::uint64_t pixels, const BoardRequest& request)
{
    const std::string count = std::to_string(pixels) + " silkscreen pixels cut ";
    if (request.silkClearance > 0)
        return count + "within " + MillimetreText(request.silkClearance) + " mm of the mask's openings";
    return count + "where the mask is open";
}

// The summary of an artwork of several layers: the board's line, then what the board maker's work took away.
void PrintArtworkSummary(const Options& options, const Conversion& conversion, const BoardSummary& written,
                         const std::vector<std::string>& notes)
{
    const BoardRequest& request = conversion.request;
    const bool toStandardOutput = conversion.output == "-";
    const char* const name = toStandardOutput ? "standard output" : conversion.output.c_str();
    std::FILE* stream = toStandardOutput ? stderr : stdout;
    const std::string layers = std::to_string(written.layers) + (written.layers == 1 ? " layer" : " layers");
    std::string counts = OutlineCountText(written.outlines.regions, written.outlines.holes, written.outlines.corners);
    // --outline curves: the curves of the Edge.Cuts layer, none where the artwork has no such layer.
    if (request.curves.outline)
        counts += ", " + std::to_string(written.outlines.curves) + " curves";
    if (request.shapes == ShapeKind::Outlines)
        std::fprintf(stream, "%s: %s, %s, %llu bytes, %s\n", name, layers.c_str(), counts.c_str(),
                     static_cast<unsigned long long>(written.bytes),
                     OutlineSizeText(written.width, written.height, written.pitch).c_str());
    else
        std::fprintf(stream, "%s: %s, %llu tracks, %llu bytes, %s\n", name, layers.c_str(),
                     static_cast<unsigned long long>(written.tracks), static_cast<unsigned long long>(written.bytes),
                     BoardSizeText(SizeOfBoard(written.extent, options.settings.width)).c_str());
    if (written.silkscreenCut > 0)
        std::fprintf(stream, "%s: %s\n", name, SilkscreenCutText(written.silkscreenCut, request).c_str());
    if (request.halftoneRows)
        std::fprintf(stream, "%s: %s: %s\n", name, std::string(ArtLayerName(request.halftoneLayer)).c_str(),
                     HalftoneText(written.halftone, request).c_str());
    if (written.drills > 0)
        std::fprintf(stream, "%s: %llu %s from the Drills layer\n", name,
                     static_cast<unsigned long long>(written.drills), written.drills == 1 ? "hole" : "holes");
    std::fflush(stream);
    if (written.outlineIsALine)
        std::fprintf(stderr, "tessoval-convert: %s: warning: Edge.Cuts is drawn as a line: fill the board\n", name);
    if (request.mask && request.shapes == ShapeKind::Outlines)
        if (const std::optional<std::string> warning = LostMarginWarning(request.maskMargin, written.pitch))
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, warning->c_str());
    const std::uint64_t shapes = (request.shapes == ShapeKind::Outlines ? written.outlines.regions : written.tracks) +
                                 written.halftone.dots + written.halftone.solids;
    if (shapes == 0 && written.drills == 0)
        std::fprintf(stderr, "tessoval-convert: %s: warning: No ink on any layer of the artwork\n", name);
    for (const std::string& note : notes)
        std::fprintf(stderr, "tessoval-convert: %s: note: %s\n", conversion.picture.c_str(), note.c_str());
}

// Whether the conversion writes a Gerber set (one file a layer, a drill file for a Drills layer, and the job
// file) rather than one file.
bool WritesGerberSet(const Conversion& conversion, std::size_t layers, bool drilled = false)
{
    const FormatInfo& format = InfoOf(conversion.request.format);
    return (format.mask == HeldIn::Set && conversion.request.mask) || (format.layers == HeldIn::Set && layers > 1) ||
           (format.drills == HeldIn::Set && drilled);
}

// Writes the planes of `ink` as a Gerber set named from the output's stem: every name is checked first (none may
// exist without --force, none may be anything but a file), every file written to a temporary, and only then are
// they renamed, in order, the job file last. Returns the exit code.
int WriteGerberSet(const Options& options, const Conversion& conversion, LayeredInk& ink,
                   const std::vector<std::string>& pictures, const std::vector<std::string>& notes)
{
    const std::string& output = conversion.output;
    if (output == "-") {
        std::fprintf(stderr, "tessoval-convert: standard output: A Gerber set is one file a layer: give -o a name\n");
        return kExitFailed;
    }
    LayeredSet set;
    try {
        set = PrepareLayeredSet(ink, conversion.request);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", output.c_str(), Described(error).c_str());
        return kExitFailed;
    }
    const GerberSetNames setNames = NamesOfGerberSet(output, set);
    const std::vector<std::string>& names = setNames.files;
    for (const std::string& name : names) {
        try {
            if (EntryExists(name) && !options.force) {
                std::fprintf(stderr, "tessoval-convert: %s: File exists (use --force to overwrite)\n", name.c_str());
                return kExitFailed;
            }
            RefuseNotRegular(name);
            for (const std::string& picture : pictures)
                RefuseOverwritingPicture(picture, name);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tessoval-convert: %s: %s\n", name.c_str(), Described(error).c_str());
            return kExitFailed;
        }
    }
    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    std::vector<BoardSummary> written;
    std::size_t at = 0;  // the file in hand, for a failure's message
    try {
        written = WriteGerberSetFiles(ink, set, conversion.request, setNames, options.force,
                                      GerberJobDate(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr)),
                                      [&bar](int percent) { bar(percent); }, at);
        bar.clear();
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", names[std::min(at, names.size() - 1)].c_str(),
                     Described(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet) {
        std::uint64_t shapes = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const BoardSummary& one = written[i];
            const char* const layer = KiCadLayerName(set.layers[i]).data();
            if (conversion.request.halftoneRows && set.layers[i] == conversion.request.halftoneLayer) {
                std::printf("%s: %s, %s, %llu bytes, %s\n", names[i].c_str(), layer,
                            HalftoneText(one.halftone, conversion.request).c_str(),
                            static_cast<unsigned long long>(one.bytes),
                            OutlineSizeText(one.width, one.height, one.pitch).c_str());
                shapes += one.halftone.dots + one.halftone.solids;
            } else if (conversion.request.shapes == ShapeKind::Outlines) {
                std::string counts = OutlineCountText(one.outlines.regions, one.outlines.holes, one.outlines.corners);
                const BoardRequest& request = conversion.request;
                if (request.curves.fitsLayer(set.layers[i]))
                    counts += ", " + std::to_string(one.outlines.curves) + " curves";
                std::printf("%s: %s, %s, %llu bytes, %s\n", names[i].c_str(), layer, counts.c_str(),
                            static_cast<unsigned long long>(one.bytes),
                            OutlineSizeText(one.width, one.height, one.pitch).c_str());
                shapes += one.outlines.regions;
            } else {
                std::printf("%s: %s, %llu tracks, %llu bytes, %s\n", names[i].c_str(), layer,
                            static_cast<unsigned long long>(one.tracks), static_cast<unsigned long long>(one.bytes),
                            BoardSizeText(SizeOfBoard(one.extent, options.settings.width)).c_str());
                shapes += one.tracks;
            }
        }
        if (set.drilled)
            std::printf("%s: %zu %s from the Drills layer\n", names[setNames.gerberFiles].c_str(), set.drills.size(),
                        set.drills.size() == 1 ? "hole" : "holes");
        std::printf("%s: job file of %zu files\n", names.back().c_str(), written.size());
        if (set.silkscreenCut > 0)
            std::printf("%s: %s\n", names.back().c_str(),
                        SilkscreenCutText(set.silkscreenCut, conversion.request).c_str());
        std::fflush(stdout);
        if (const LayeredInk::Plane* board = ink.find(kBoardOutline);
            board != nullptr &&
            EnclosedBackground(board->words, ink.wordsPerRow(), ink.width(), ink.height()) > ink.inkPixels(*board))
            std::fprintf(stderr, "tessoval-convert: %s: warning: Edge.Cuts is drawn as a line: fill the board\n",
                         names.back().c_str());
        if (shapes == 0 && set.drills.empty())
            std::fprintf(stderr, "tessoval-convert: %s: warning: No ink on any layer of the artwork\n",
                         names.back().c_str());
        for (const std::string& note : notes)
            std::fprintf(stderr, "tessoval-convert: %s: note: %s\n", conversion.picture.c_str(), note.c_str());
    }
    return FlushStandardOutput() ? 0 : kExitFailed;
}

// Converts an artwork of several layers; returns its exit code.
int ConvertArtwork(const Options& options, const Conversion& conversion, std::int64_t drawingPitch)
{
    const std::string& output = conversion.output;
    const bool toStandardOutput = output == "-";
    const char* const target = toStandardOutput ? "standard output" : output.c_str();
    try {
        for (const auto& [layer, picture] : options.layered.pictures)
            RefuseOverwritingPicture(picture, output);
    } catch (const InOutError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", target, Described(error).c_str());
        return kExitFailed;
    }
    LayeredInk ink;
    std::vector<std::string> notes;
    std::optional<Picture> halftone;  // the grey picture of --halftone LAYER
    try {
        QuietStandardError quiet;
        ink = ReadArtwork(options, drawingPitch, notes, &halftone);
    } catch (const ArtworkFailure& failure) {
        if (failure.where.empty())
            std::fprintf(stderr, "tessoval-convert: %s\n", failure.text.c_str());
        else
            std::fprintf(stderr, "tessoval-convert: %s: %s\n", failure.where.c_str(), failure.text.c_str());
        return kExitFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), Described(error).c_str());
        return kExitFailed;
    }
    // Every layer checked against the board maker's rules, as the maker will make it and as it is drilled and
    // milled, before anything is written.
    std::optional<RuleReport> rules;
    if (options.fab) {
        try {
            RuleCheck check;
            check.preset = options.fab;
            check.drawnAtPitch = options.layered.svgLayers;
            rules = CheckArtworkRules(ink, conversion.request, check);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tessoval-convert: %s: %s\n", target, Described(error).c_str());
            return kExitFailed;
        }
        PrintRules(target, *rules);
        // The half-tone's plane is blank: its screen meets the rules by construction.
        if (halftone && !options.quiet)
            std::fprintf(stderr, "tessoval-convert: %s: note: %s is a half-tone, not checked: its dots, gaps, holes "
                                 "and webs meet %s's rules by construction\n",
                         target, std::string(ArtLayerName(*options.halftoneLayer)).c_str(),
                         std::string(options.fab->title).c_str());
        if (options.strict && rules->broken) {
            std::fprintf(stderr, "tessoval-convert: %s: not written: the art breaks the rules of %s (--strict)\n",
                         target, std::string(options.fab->name).c_str());
            return kExitFailed;
        }
    }
    // The half-tone layer's screen is made from its grey picture as the layers are written.
    std::optional<PictureDarkness> darkness;
    Conversion withHalftone = conversion;
    if (halftone) {
        darkness.emplace(*halftone, conversion.request.artwork.negative);
        withHalftone.request.halftoneRows = &*darkness;
    }
    if (WritesGerberSet(conversion, ink.planes().size(), ink.find(kDrills) != nullptr)) {
        std::vector<std::string> pictures;
        for (const auto& [layer, picture] : options.layered.pictures)
            pictures.push_back(picture);
        return WriteGerberSet(options, withHalftone, ink, pictures, notes);
    }
    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    BoardSummary written{};
    try {
        const auto write = [&](TextFile& file) {
            written = WriteLayeredBoard(ink, withHalftone.request, file, [&bar](int percent) { bar(percent); });
            file.close();
            bar.clear();
        };
        if (toStandardOutput) {
            TextFile file = TextFile::forDescriptor(STDOUT_FILENO, false);
            write(file);
        } else {
            ReplacingFile replacing(output, options.force);
            write(replacing.file());
            replacing.commit(options.force);
        }
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", target, Described(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet)
        PrintArtworkSummary(options, withHalftone, written, notes);
    return FlushStandardOutput() ? 0 : kExitFailed;
}

// Converts one grey picture as a half-tone, once the output is known to be free; returns its exit code.
int ConvertHalftone(const Options& options, const Conversion& conversion, std::int64_t drawingPitch)
{
    const std::string& output = conversion.output;
    const bool toStandardOutput = output == "-";
    const char* const name = toStandardOutput ? "standard output" : output.c_str();
    std::optional<Picture> picture;
    // The screen is read from the grey rows as they are decoded, where the picture's kind hands them over in
    // order; else only the picture's greys are kept, and printed.
    ScreenFromRows fromRows(conversion.request);
    try {
        QuietStandardError quiet;
        PictureLoad how;
        how.greyOnly = conversion.request.artwork.negative;
        how.greyRows = &fromRows;
        how.pitchNm = drawingPitch;
        how.widthNm = conversion.drawnWidthNm;
        picture.emplace(Picture::load(conversion.picture, how));
    } catch (const PictureError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), error.converterText().c_str());
        return kExitFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), Described(error).c_str());
        return kExitFailed;
    }
    const BoardRequest& request = conversion.request;
    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    BoardSummary written{};
    try {
        const HalftoneScreen* const screen = fromRows.screen();
        std::optional<PictureDarkness> darkness;
        if (screen == nullptr)
            darkness.emplace(*picture, request.artwork.negative);
        const auto write = [&](TextFile& file) {
            const auto progress = [&bar](int percent) { bar(percent); };
            written = screen != nullptr ? WriteHalftoneBoard(*screen, request, file, progress)
                                        : WriteHalftoneBoard(*darkness, request, file, progress);
            file.close();
            bar.clear();
        };
        if (toStandardOutput) {
            TextFile file = TextFile::forDescriptor(STDOUT_FILENO, false);
            write(file);
        } else {
            ReplacingFile replacing(output, options.force);
            write(replacing.file());
            replacing.commit(options.force);
        }
    } catch (const PictureError& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), error.converterText().c_str());
        return kExitFailed;
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", name, Described(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet) {
        std::FILE* stream = toStandardOutput ? stderr : stdout;
        std::fprintf(stream, "%s: %s, %llu bytes, %s\n", name, HalftoneText(written.halftone, request).c_str(),
                     static_cast<unsigned long long>(written.bytes),
                     OutlineSizeText(written.width, written.height, written.pitch).c_str());
        std::fflush(stream);
        // The rules hold by construction: the checker has nothing to find in circles it did not draw from pixels.
        if (options.fab)
            std::fprintf(stderr, "tessoval-convert: %s: note: %s is a half-tone, not checked: its dots, gaps, holes "
                                 "and webs meet %s's rules by construction\n",
                         name, std::string(ArtLayerName(request.settings.layer)).c_str(),
                         std::string(options.fab->title).c_str());
        if (written.halftone.dots == 0 && written.halftone.solids == 0)
            std::fprintf(stderr, "tessoval-convert: %s: warning: No grey in the picture darker than the smallest "
                                 "dot\n", conversion.picture.c_str());
    }
    return FlushStandardOutput() ? 0 : kExitFailed;
}

// The name a conversion's messages give its board file: the output's, or "standard output".
const char* TargetName(const Conversion& conversion)
{
    return conversion.output == "-" ? "standard output" : conversion.output.c_str();
}

// Whether the output may be written: an existing file only with --force (a Gerber set checks its own names once it
// knows its layers), never the picture itself. Says why not.
bool OutputMayBeWritten(const Options& options, const Conversion& conversion, bool gerberSet)
{
    const std::string& output = conversion.output;
    if (output != "-" && !gerberSet && EntryExists(output) && !options.force) {
        std::fprintf(stderr, "tessoval-convert: %s: File exists (use --force to overwrite)\n", output.c_str());
        return false;
    }
    try {
        if (!conversion.lettering)
            RefuseOverwritingPicture(conversion.picture, output);
    } catch (const InOutError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", TargetName(conversion), Described(error).c_str());
        return false;
    }
    return true;
}

// The picture of a conversion, loaded (its ink only) or drawn (lettering, an SVG picture at the pitch); nothing,
// said why, for one that cannot be read or is no bitmap.
std::optional<Picture> PictureOf(const Options& options, const Conversion& conversion, std::int64_t drawingPitch)
{
    std::optional<Picture> picture;
    try {
        QuietStandardError quiet;
        if (conversion.lettering) {
            picture.emplace(DrawnLettering(options, drawingPitch));
        } else {
            // Only the ink is kept; a picture drawn at a size (SVG) is drawn at the pitch, to the width of --size.
            PictureLoad how;
            how.inkOnly = InkRule(conversion.request.artwork);
            how.pitchNm = drawingPitch;
            how.widthNm = conversion.drawnWidthNm;
            picture.emplace(Picture::load(conversion.picture, how));
        }
    } catch (const PictureError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), error.converterText().c_str());
        return std::nullopt;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.lettering ? "--text" : conversion.picture.c_str(),
                     Described(error).c_str());
        return std::nullopt;
    }
    if (picture->kind() != Picture::Kind::Bitmap) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), Picture::kNotABitmap);
        return std::nullopt;
    }
    return picture;
}

// What the check of --fab found, or nothing without --fab; `refused` is set, said why, where the check fails or
// --strict refuses the art.
std::optional<RuleReport> RulesOf(const Options& options, const Conversion& conversion, const Picture& picture,
                                  bool& refused)
{
    refused = false;
    if (!options.fab)
        return std::nullopt;
    const char* const name = TargetName(conversion);
    std::optional<RuleReport> rules;
    try {
        RuleCheck check;
        check.preset = options.fab;
        if (conversion.lettering)
            check.letteringHeight = options.heightNm.value_or(kDefaultLetteringHeightNm);
        check.drawnAtPitch = conversion.lettering || conversion.drawing;
        rules = CheckBoardRules(PictureInk(picture, InkRule(conversion.request.artwork)), conversion.request, check);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", name, Described(error).c_str());
        refused = true;
        return std::nullopt;
    }
    if (options.strict && rules->broken) {
        PrintRules(name, *rules);
        std::fprintf(stderr, "tessoval-convert: %s: not written: the art breaks the rules of %s (--strict)\n", name,
                     std::string(options.fab->name).c_str());
        refused = true;
    }
    return rules;
}

// Writes the board of one picture into its file or standard output; nothing, said why, where it fails.
std::optional<BoardSummary> WriteOne(const Options& options, const Conversion& conversion, const Picture& picture)
{
    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    try {
        if (conversion.output == "-") {
            TextFile file = TextFile::forDescriptor(STDOUT_FILENO, false);
            return WriteAndClose(picture, conversion.request, file, bar);
        }
        ReplacingFile replacing(conversion.output, options.force);
        const BoardSummary written = WriteAndClose(picture, conversion.request, replacing.file(), bar);
        replacing.commit(options.force);
        return written;
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", TargetName(conversion), Described(error).c_str());
        return std::nullopt;
    }
}

// The summary of one picture's board: its line, then the warnings and notes about what was written.
void PrintSummary(const Options& options, const Conversion& conversion, const BoardSummary& written,
                  const std::optional<RuleReport>& rules)
{
    const BoardRequest& request = conversion.request;
    const char* const name = TargetName(conversion);
    std::FILE* stream = conversion.output == "-" ? stderr : stdout;
    const bool outlines = request.shapes == ShapeKind::Outlines;
    std::string counts = OutlineCountText(written.outlines.regions, written.outlines.holes, written.outlines.corners);
    if (request.curves.fitsLayer(request.settings.layer))
        counts += ", " + std::to_string(written.outlines.curves) + " curves";
    if (outlines)
        std::fprintf(stream, "%s: %s, %llu bytes, %s\n", name, counts.c_str(),
                     static_cast<unsigned long long>(written.bytes),
                     OutlineSizeText(written.width, written.height, written.pitch).c_str());
    else
        std::fprintf(stream, "%s: %llu tracks, %llu bytes, %s\n", name,
                     static_cast<unsigned long long>(written.tracks), static_cast<unsigned long long>(written.bytes),
                     BoardSizeText(SizeOfBoard(written.extent, options.settings.width)).c_str());
    std::fflush(stream);
    // With a board maker's rules, their report says what the one stroke warning said.
    const std::optional<std::string> widthWarning =
        rules ? std::nullopt
        : outlines ? StrokeWarning(written.outlines.strokeWidth, written.pitch, options.settings.layer, request.format)
                   : WidthWarning(options.settings, request.format);
    if (widthWarning)
        std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, widthWarning->c_str());
    if (rules)
        PrintRules(name, *rules);
    // Pads carry the margin as their own, exactly: nothing of it is lost to the pixels.
    if (request.mask && outlines && !request.pads)
        if (const std::optional<std::string> warning = LostMarginWarning(request.maskMargin, written.pitch))
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, warning->c_str());
    if (InfoOf(request.format).kicad && !outlines)
        if (const std::optional<std::string> warning = EdgeCutsWarning(options.settings.layer))
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, warning->c_str());
    if (request.pads)
        if (const std::optional<std::string> note = IslandsNote(written.outlines.regions))
            std::fprintf(stderr, "tessoval-convert: %s: note: %s\n", name, note->c_str());
    // The picture is named: it is what lacks ink.
    const std::uint64_t shapes = outlines ? written.outlines.regions : written.tracks;
    if (const std::optional<std::string> warning = NoInkWarning(shapes, request.artwork))
        std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", conversion.picture.c_str(), warning->c_str());
}

// Converts one picture; returns its exit code.
int Convert(const Options& options, const Conversion& conversion)
{
    const bool gerberSet = !conversion.layered && WritesGerberSet(conversion, 1);
    if (!OutputMayBeWritten(options, conversion, gerberSet))
        return kExitFailed;
    // A pitch of --pitch or --dpi outside the grid's range is refused for the file, as the engine refuses that of
    // --size, before the picture is read.
    std::int64_t drawingPitch = 0;
    try {
        drawingPitch = DrawingPitch(options);
    } catch (const SizeError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", TargetName(conversion), error.what());
        return kExitFailed;
    }
    if (conversion.layered)
        return ConvertArtwork(options, conversion, drawingPitch);
    if (conversion.request.halftone)
        return ConvertHalftone(options, conversion, drawingPitch);
    const std::optional<Picture> picture = PictureOf(options, conversion, drawingPitch);
    if (!picture)
        return kExitFailed;
    bool refused = false;
    const std::optional<RuleReport> rules = RulesOf(options, conversion, *picture, refused);
    if (refused)
        return kExitFailed;
    if (gerberSet) {
        if (rules)
            PrintRules(TargetName(conversion), *rules);
        LayeredInk ink = InkOfPicture(*picture, InkRule(conversion.request.artwork), options.settings.layer);
        std::vector<std::string> pictures;
        if (!conversion.lettering)
            pictures.push_back(conversion.picture);
        return WriteGerberSet(options, conversion, ink, pictures, {});
    }
    const std::optional<BoardSummary> written = WriteOne(options, conversion, *picture);
    if (!written)
        return kExitFailed;
    if (!options.quiet)
        PrintSummary(options, conversion, *written, rules);
    return FlushStandardOutput() ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file size limit a write fails with EFBIG, reported as a full disk, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    RemoveTemporaryFilesOnSignals();

    std::optional<Options> options;
    std::vector<Conversion> conversions;
    try {
        options = ParseArguments(argc, argv);
        if (options)
            conversions = PlanConversions(*options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tessoval-convert: %s\nTry 'tessoval-convert --help'.\n", error.text.c_str());
        return kExitUsage;
    }
    if (!options)
        return FlushStandardOutput() ? 0 : kExitFailed;
    // SVG and icons load the drawing module when one is read; lettering loads it now.
    ReadDrawnKindsOnDemand();
    std::optional<LetteringPlatform> lettering;
    if (options->text) {
        try {
            lettering.emplace(argc, argv);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "tessoval-convert: --text: %s\n", error.what());
            return kExitFailed;
        }
    }
    // A picture that fails is reported and the others are still converted.
    int exitCode = 0;
    for (const Conversion& conversion : conversions)
        if (Convert(*options, conversion) != 0)
            exitCode = kExitFailed;
    return exitCode;
}
