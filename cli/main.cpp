// tessoval-convert: converts a picture into a board file from the command line, with the desktop program's
// engine and byte for byte the same file. The only place that turns failures into exit codes.
#include <QGuiApplication>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <exception>
#include <filesystem>
#include <map>
#include <new>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pictures/Lettering.h"
#include "formats/Formats.h"
#include "pictures/PictureBoard.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "io/TextFile.h"
#include "formats/LayerNames.h"
#include "settings/LayerTable.h"

namespace {

using namespace tessoval;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The usage text; %FORMATS% stands for the formats' lines of --format.
const char* const kUsageForm =
    "Usage: tessoval-convert [--layer L] [--width T] [--format F] [--shapes S] [--pitch LEN | --size LEN | --dpi N]\n"
    "                        [--threshold N] [--negative] [--mirror] [--crop] [--mask] [--jobs N] [-o OUT]\n"
    "                        [--force] [--quiet] PICTURE...\n"
    "       tessoval-convert [options] --text TEXT [--font FAMILY | --font-file FILE[:INDEX]] [--height LEN]\n"
    "       tessoval-convert --help | --version\n"
    "\n"
    "Converts black-and-white pictures (bmp, dib, png, gif, jpg, pbm, pgm, ppm, svg) into board files: as tracks,\n"
    "every horizontal run of ink pixels becomes a track, and so does every vertical run of three or more; as\n"
    "outlines, every region of ink becomes its exact pixel outline, holes and all.\n"
    "\n"
    "  --layer L      board layer, 1..14, its name or its KiCad name in any letter case (\"top overlayer\" = 7,\n"
    "                 F.SilkS = 7; 13 F.Mask and 14 B.Mask for every format but protel); default 1\n"
    "  --width T      track width in mil, 1..99; one pixel becomes T mil; default 1\n"
    "  --format F     %FORMATS%;\n"
    "                 default: the extension of OUT, else protel\n"
    "  --shapes S     tracks or outlines; default: tracks for protel, outlines for the others\n"
    "  --pitch LEN    outlines: a pixel's side, a number with mm, mil or in (bare: mm); default: the width\n"
    "  --size LEN     outlines: the picture's width (after --crop); the pitch is LEN / its pixels\n"
    "  --dpi N        outlines: N pixels an inch\n"
    "  --crop         the picture cut to its ink's box (after the options below)\n"
    "  --mask         copper with its solder mask opening (layers 1 and 6; kicad, svg, dxf)\n"
    "  --threshold N  ink where a pixel's brightness (0..255) is at most N; default 0, pure black only\n"
    "  --negative     ink and background swapped inside the picture\n"
    "  --mirror       left and right swapped (artwork for bottom layers)\n"
    "  --jobs N       threads to convert with, 1..1024; default: one per core\n"
    "  --text TEXT    lettering instead of a picture: TEXT drawn in a font at the pitch of --pitch or --dpi,\n"
    "                 else one pixel a track width;\n"
    "                 a line break in TEXT starts a new line; default OUT: text with the format's extension\n"
    "  --font FAMILY  the installed font to draw TEXT in; default: the first installed of\n"
    "                 WenQuanYi Micro Hei, Noto Sans CJK SC, DejaVu Sans\n"
    "  --font-file FILE[:INDEX]  the font file to draw TEXT in, INDEX its face in a collection (from 0)\n"
    "  --height LEN   the font's em square, a number with mm, mil or in (bare: mm); default 5mm\n"
    "  -o OUT         file to write, with one picture only; - for standard output; default: each PICTURE\n"
    "                 with its extension replaced by the format's\n"
    "  --force        overwrite an existing OUT\n"
    "  --quiet        print nothing but errors\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Layers: 1 Top Layer, 2..5 Mid 1..4 Layer, 6 Bottom Layer, 7 Top OverLayer, 8 Bottom OverLayer,\n"
    "        9 Ground Plane, 10 Power Plane, 11 Board Layer, 12 Keep Out, 13 Top Solder, 14 Bottom Solder\n";

// The usage text with every format of the table: "protel (PCB FILE 4, .Pcb), kicad (footprint, .kicad_mod) or
// svg (drawing, .svg)", wrapped under the option's text.
std::string Usage()
{
    constexpr std::size_t kLineWidth = 110;
    constexpr std::string_view kIndent = "                 ";
    std::string usage = kUsageForm;
    const std::size_t at = usage.find("%FORMATS%");
    std::string formats;
    std::size_t column = kIndent.size();
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        const FormatInfo& row = kFormats[i];
        std::string item(row.name);
        item += " (";
        item += row.kind;
        for (std::string_view extension : row.extensions)
            if (!extension.empty())
                item += ", " + std::string(extension);
        item += ')';
        if (i + 1 < count)
            item += i + 2 == count ? " or" : ",";
        else
            item += ';';  // the text's own ";" follows
        if (i > 0) {
            if (column + 1 + item.size() > kLineWidth) {
                formats += '\n';
                formats += kIndent;
                column = kIndent.size();
            } else {
                formats += ' ';
                ++column;
            }
        }
        formats += item;
        column += item.size();
    }
    formats.pop_back();  // the ";" again
    usage.replace(at, std::string_view("%FORMATS%").size(), formats);
    return usage;
}

constexpr int kMaxJobs = 1024;
// What lettering is called in messages and where its board goes by default.
constexpr const char* kLetteringName = "text";

// One thread per core, as far as the system tells.
int DefaultJobs()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, static_cast<unsigned>(kMaxJobs)));
}

struct Options {
    ConversionSettings settings{1, 1};
    std::optional<OutputFormat> format;
    ArtworkOptions artwork;
    int jobs = DefaultJobs();
    std::vector<std::string> pictures;
    std::optional<std::string> text;  // lettering to draw instead of pictures
    std::optional<std::string> font;
    std::optional<std::string> fontFile;
    std::optional<std::int64_t> heightNm;
    std::optional<std::string> output;
    std::optional<ShapeKind> shapes;
    SizeChoice size;
    bool crop = false;
    bool mask = false;
    bool force = false;
    bool quiet = false;
};

struct UsageError {
    std::string text;
};

std::optional<int> ParseNumber(std::string_view text)
{
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

LayerCode ParseLayer(std::string_view text)
{
    if (std::optional<int> number = ParseNumber(text)) {
        if (*number >= 1 && *number <= kBottomMask)
            return static_cast<LayerCode>(*number);
    } else if (const LayerRow* row = LayerTable::findByStatusName(text)) {
        return row->code;
    } else if (const std::optional<LayerCode> code = LayerOfKiCadName(text)) {
        return *code;
    }
    std::string names;
    for (const LayerRow& row : LayerTable::rows())
        names += std::string(names.empty() ? "" : ", ") + std::string(row.statusName);
    throw UsageError{"unknown layer '" + std::string(text) + "' (1..14, or one of " + names + ", or a KiCad name: " +
                     std::string(KiCadLayerNames()) + ")"};
}

ShapeKind ParseShapes(std::string_view text)
{
    if (text == "tracks")
        return ShapeKind::Tracks;
    if (text == "outlines")
        return ShapeKind::Outlines;
    throw UsageError{"unknown shapes '" + std::string(text) + "' (tracks or outlines)"};
}

// A length for --pitch or --size: in nm.
std::int64_t ParseSizeLength(std::string_view option, std::string_view text)
{
    if (const std::optional<Nanometres> length = ParseLength(text))
        return *length;
    throw UsageError{std::string(option) + " takes a length, a number with mm, mil or in, not '" + std::string(text) +
                     "'"};
}

std::int64_t ParseDpi(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1)
        throw UsageError{"dpi must be a whole number of pixels an inch, not '" + std::string(text) + "'"};
    return *number;
}

LineWidth ParseWidth(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1 || *number > 99)
        throw UsageError{"width must be a whole number of mil from 1 to 99, not '" + std::string(text) + "'"};
    return static_cast<LineWidth>(*number);
}

OutputFormat ParseFormat(std::string_view text)
{
    if (std::optional<OutputFormat> format = FormatNamed(text))
        return *format;
    throw UsageError{"unknown format '" + std::string(text) + "' (" + FormatNameList() + ")"};
}

std::uint8_t ParseThreshold(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 0 || *number > 255)
        throw UsageError{"threshold must be a whole number from 0 to 255, not '" + std::string(text) + "'"};
    return static_cast<std::uint8_t>(*number);
}

int ParseJobs(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1 || *number > kMaxJobs)
        throw UsageError{"jobs must be a whole number from 1 to 1024, not '" + std::string(text) + "'"};
    return *number;
}

// A length in nm: a decimal number with mm, mil or in after it (a bare number is mm), more than 0 and at most
// 1000 mm.
std::int64_t ParseHeight(std::string_view text)
{
    const auto refuse = [text]() -> UsageError {
        return UsageError{"height must be a length up to 1000mm, a number with mm, mil or in, not '" +
                          std::string(text) + "'"};
    };
    std::size_t digitsEnd = 0;
    while (digitsEnd < text.size() && ((text[digitsEnd] >= '0' && text[digitsEnd] <= '9') || text[digitsEnd] == '.'))
        ++digitsEnd;
    const std::string_view number = text.substr(0, digitsEnd);
    const std::string_view unit = text.substr(digitsEnd);
    std::int64_t scale = 0;  // nm a unit
    if (unit.empty() || unit == "mm")
        scale = 1'000'000;
    else if (unit == "mil")
        scale = 25'400;
    else if (unit == "in")
        scale = 25'400'000;
    const std::size_t dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
    if (scale == 0 || (whole.empty() && fraction.empty()) || whole.size() > 7 || fraction.size() > 9 ||
        fraction.find('.') != std::string_view::npos)
        throw refuse();
    std::int64_t value = whole.empty() ? 0 : *ParseNumber(whole) * scale;
    if (!fraction.empty()) {
        std::int64_t digits = 0;
        std::int64_t tenth = 1;
        for (const char digit : fraction) {
            digits = digits * 10 + (digit - '0');
            tenth *= 10;
        }
        value += (digits * scale + tenth / 2) / tenth;  // to the nearest nm
    }
    if (value <= 0 || value > 1'000'000'000)
        throw refuse();
    return value;
}

// Returns nullopt when --help or --version has been answered.
std::optional<Options> ParseArguments(int argc, char** argv)
{
    Options options;
    bool picturesOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        auto value = [&](std::string_view name) -> std::string_view {
            if (argument.size() > name.size() && argument[name.size()] == '=')
                return argument.substr(name.size() + 1);
            if (i + 1 >= argc)
                throw UsageError{"option " + std::string(name) + " needs a value"};
            return argv[++i];
        };
        auto is = [&](std::string_view name) {
            return argument == name ||
                   (name.starts_with("--") && argument.starts_with(name) && argument.size() > name.size() &&
                    argument[name.size()] == '=');
        };
        if (picturesOnly || argument == "-" || !argument.starts_with("-")) {
            options.pictures.emplace_back(argument);
        } else if (argument == "--") {
            picturesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return std::nullopt;
        } else if (argument == "--version") {
            std::puts("tessoval-convert 2.0");
            return std::nullopt;
        } else if (is("--layer")) {
            options.settings.layer = ParseLayer(value("--layer"));
        } else if (is("--width")) {
            options.settings.width = ParseWidth(value("--width"));
        } else if (is("--format")) {
            options.format = ParseFormat(value("--format"));
        } else if (is("--threshold")) {
            options.artwork.threshold = ParseThreshold(value("--threshold"));
        } else if (argument == "--negative") {
            options.artwork.negative = true;
        } else if (argument == "--mirror") {
            options.artwork.mirror = true;
        } else if (is("--jobs")) {
            options.jobs = ParseJobs(value("--jobs"));
        } else if (is("--shapes")) {
            options.shapes = ParseShapes(value("--shapes"));
        } else if (is("--pitch") || is("--size") || is("--dpi")) {
            const std::string_view option = is("--pitch") ? "--pitch" : is("--size") ? "--size" : "--dpi";
            if (options.size.kind != SizeChoice::Kind::Width)
                throw UsageError{"--pitch, --size and --dpi each give the size: give one"};
            const std::string_view text = value(option);
            if (option == "--dpi")
                options.size = {SizeChoice::Kind::Dpi, 0, ParseDpi(text)};
            else
                options.size = {option == "--pitch" ? SizeChoice::Kind::Pitch : SizeChoice::Kind::Size,
                                ParseSizeLength(option, text), 0};
        } else if (argument == "--crop") {
            options.crop = true;
        } else if (argument == "--mask") {
            options.mask = true;
        } else if (is("--text")) {
            if (options.text)
                throw UsageError{"--text is given twice"};
            options.text = std::string(value("--text"));
        } else if (is("--font")) {
            options.font = std::string(value("--font"));
        } else if (is("--font-file")) {
            options.fontFile = std::string(value("--font-file"));
        } else if (is("--height")) {
            options.heightNm = ParseHeight(value("--height"));
        } else if (argument == "-o" || is("--output")) {
            options.output = std::string(value(argument == "-o" ? "-o" : "--output"));
        } else if (argument == "--force" || argument == "-f") {
            options.force = true;
        } else if (argument == "--quiet" || argument == "-q") {
            options.quiet = true;
        } else {
            throw UsageError{"unknown option '" + std::string(argument) + "'"};
        }
    }
    if (options.text && !options.pictures.empty())
        throw UsageError{"--text draws lettering instead of a picture: give no PICTURE with it"};
    if (options.font && options.fontFile)
        throw UsageError{"--font and --font-file both name the font: give one"};
    if (!options.text && (options.font || options.fontFile || options.heightNm))
        throw UsageError{std::string(options.font ? "--font" : options.fontFile ? "--font-file" : "--height") +
                         " goes with --text"};
    if (options.font && options.font->empty())
        throw UsageError{"--font needs a family name"};
    if (options.fontFile && options.fontFile->empty())
        throw UsageError{"--font-file needs a file name"};
    if (options.text)
        options.pictures.emplace_back(kLetteringName);
    if (options.pictures.empty())
        throw UsageError{"no picture given"};
    if (options.output && options.output->empty())
        throw UsageError{"-o needs a file name"};
    if (options.output && options.pictures.size() > 1)
        throw UsageError{"-o takes one picture, not " + std::to_string(options.pictures.size())};
    return options;
}

// One picture and where its board goes.
struct Conversion {
    std::string picture;
    std::string output;  // "-" for standard output
    BoardRequest request;
    bool lettering = false;  // the picture is --text drawn, not a file
};

// The board of each picture: an explicit -o as it stands, with the format it names unless --format says
// otherwise; otherwise the picture's name with the format's extension. Two pictures that would write one file
// (by the file's identity, not the name's text) are refused before anything is written.
std::vector<Conversion> PlanConversions(const Options& options)
{
    std::vector<Conversion> conversions;
    for (const std::string& picture : options.pictures) {
        Conversion conversion;
        conversion.picture = picture;
        conversion.lettering = options.text.has_value();
        OutputFormat format = options.format.value_or(OutputFormat::Protel);
        if (options.output) {
            conversion.output = *options.output;
            if (!options.format && conversion.output != "-")
                format = FormatOfFileName(conversion.output).value_or(OutputFormat::Protel);
        } else {
            conversion.output = ChangeFileExt(picture, std::string(FormatExtension(format)));
        }
        conversion.request = BoardRequest{options.settings};
        conversion.request.format = format;
        conversion.request.artwork = options.artwork;
        conversion.request.jobs = options.jobs;
        conversion.request.name = conversion.output == "-" ? picture : conversion.output;
        conversion.request.shapes =
            options.shapes.value_or(format == OutputFormat::Protel ? ShapeKind::Tracks : ShapeKind::Outlines);
        conversion.request.size = options.size;
        conversion.request.crop = options.crop;
        conversion.request.mask = options.mask;
        // What the format cannot hold whatever the picture: a usage error before any picture is read.
        if (format == OutputFormat::Protel && options.settings.layer > 12)
            throw UsageError{"Layer " + std::to_string(options.settings.layer) + " has no Protel layer"};
        if (format == OutputFormat::Gerber && options.mask)
            throw UsageError{"A Gerber file holds one layer: write the mask with --layer F.Mask"};
        try {
            CheckShapesAndMask(conversion.request);
        } catch (const BoardError& error) {
            throw UsageError{error.what()};
        }
        // The picture readers take the extension in any case: "logo.SVG" is drawn at a pitch too.
        std::string extension = ExtensionOf(picture);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bool drawnAtAPitch = conversion.lettering || extension == "svg";
        if (drawnAtAPitch && options.size.kind == SizeChoice::Kind::Size)
            throw UsageError{"--size takes a picture's pixels: give lettering and SVG pictures --pitch or --dpi"};
        conversions.push_back(std::move(conversion));
    }
    std::map<FileIdentity, const Conversion*> writers;
    for (const Conversion& conversion : conversions) {
        auto [earlier, added] = writers.emplace(IdentityOfOutput(conversion.output), &conversion);
        if (!added)
            throw UsageError{earlier->second->picture + " and " + conversion.picture + " would both write " +
                             conversion.output};
    }
    return conversions;
}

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
        int filled = percent * kCells / 100;
        int length = std::snprintf(line, sizeof line, "\r%3d%% [%.*s%*s]", percent, filled,
                                   "########################################", kCells - filled, "");
        ::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
        drawn_ = true;
    }
    void clear()
    {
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
    QuietStandardError() : saved_(::dup(STDERR_FILENO))
    {
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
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
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_;
};

// Qt's own complaints (a missing runtime folder) are not the converter's; failures still reach standard error.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "tessoval-convert: %s\n", message.toLocal8Bit().constData());
}

// Fonts need a Qt application: lettering starts one on the offscreen platform, unless QT_QPA_PLATFORM names
// another, so that no display is needed.
std::unique_ptr<QGuiApplication> StartLetteringPlatform(int& argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    return std::make_unique<QGuiApplication>(argc, argv);
}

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
    LetteringRequest request;
    request.text = QString::fromLocal8Bit(options.text->c_str());
    if (options.font)
        request.family = QString::fromLocal8Bit(options.font->c_str());
    if (options.fontFile)
        request.fontFile = *options.fontFile;
    request.heightNm = options.heightNm.value_or(kDefaultLetteringHeightNm);
    request.pitchNm = pitch;
    return Picture::fromImage(DrawLettering(request));
}

BoardSummary WriteAndClose(const Picture& picture, const BoardRequest& request, TextFile& file, ProgressBar& bar)
{
    const BoardSummary summary = WriteBoard(picture, request, file, [&bar](int percent) { bar(percent); });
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

// Converts one picture; returns its exit code.
int Convert(const Options& options, const Conversion& conversion)
{
    const std::string& output = conversion.output;
    const bool toStandardOutput = output == "-";
    if (!toStandardOutput && EntryExists(output) && !options.force) {
        std::fprintf(stderr, "tessoval-convert: %s: File exists (use --force to overwrite)\n", output.c_str());
        return kExitFailed;
    }
    try {
        if (!conversion.lettering)
            RefuseOverwritingPicture(conversion.picture, output);
    } catch (const InOutError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", toStandardOutput ? "standard output" : output.c_str(),
                     Described(error).c_str());
        return kExitFailed;
    }

    // A pitch of --pitch or --dpi outside the grid's range is refused for the file, as the engine refuses that of
    // --size, before the picture is read.
    std::int64_t drawingPitch = 0;
    try {
        drawingPitch = DrawingPitch(options);
    } catch (const SizeError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", toStandardOutput ? "standard output" : output.c_str(),
                     error.what());
        return kExitFailed;
    }
    std::optional<Picture> picture;
    try {
        QuietStandardError quiet;
        if (conversion.lettering) {
            picture.emplace(DrawnLettering(options, drawingPitch));
        } else {
            // Only the ink is kept; a picture drawn at a size (SVG) is drawn one pixel a track width.
            PictureLoad how;
            how.inkOnly = InkRule(conversion.request.artwork);
            how.pitchNm = drawingPitch;
            picture.emplace(Picture::load(conversion.picture, how));
        }
    } catch (const PictureError& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), error.converterText().c_str());
        return kExitFailed;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.lettering ? "--text" : conversion.picture.c_str(),
                     Described(error).c_str());
        return kExitFailed;
    }
    if (picture->kind() != Picture::Kind::Bitmap) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", conversion.picture.c_str(), Picture::kNotABitmap);
        return kExitFailed;
    }

    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    const BoardRequest& request = conversion.request;
    BoardSummary written{};
    try {
        if (toStandardOutput) {
            TextFile file = TextFile::forDescriptor(STDOUT_FILENO, false);
            written = WriteAndClose(*picture, request, file, bar);
        } else {
            ReplacingFile replacing(output, options.force);
            written = WriteAndClose(*picture, request, replacing.file(), bar);
            replacing.commit(options.force);
        }
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", toStandardOutput ? "standard output" : output.c_str(),
                     Described(error).c_str());
        return kExitFailed;
    }
    if (!options.quiet) {
        const char* const name = toStandardOutput ? "standard output" : output.c_str();
        std::FILE* stream = toStandardOutput ? stderr : stdout;
        const bool outlines = request.shapes == ShapeKind::Outlines;
        if (outlines)
            std::fprintf(stream, "%s: %s, %llu bytes, %s\n", name, OutlineCountText(written.outlines.regions, written.outlines.holes, written.outlines.corners).c_str(),
                         static_cast<unsigned long long>(written.bytes),
                         OutlineSizeText(written.width, written.height, written.pitch).c_str());
        else
            std::fprintf(stream, "%s: %llu tracks, %llu bytes, %s\n", name,
                         static_cast<unsigned long long>(written.tracks), static_cast<unsigned long long>(written.bytes),
                         BoardSizeText(SizeOfBoard(written.extent, options.settings.width)).c_str());
        std::fflush(stream);
        const std::optional<std::string> widthWarning =
            outlines ? StrokeWarning(written.outlines.strokeWidth, written.pitch, options.settings.layer)
                     : WidthWarning(options.settings);
        if (widthWarning)
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, widthWarning->c_str());
        if (request.format == OutputFormat::KiCad && !outlines)
            if (const std::optional<std::string> warning = EdgeCutsWarning(options.settings.layer))
                std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, warning->c_str());
        // The picture is named: it is what lacks ink.
        const std::uint64_t shapes = outlines ? written.outlines.regions : written.tracks;
        if (const std::optional<std::string> warning = NoInkWarning(shapes, request.artwork))
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", conversion.picture.c_str(), warning->c_str());
    }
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
    const std::unique_ptr<QGuiApplication> lettering = options->text ? StartLetteringPlatform(argc, argv) : nullptr;
    // A picture that fails is reported and the others are still converted.
    int exitCode = 0;
    for (const Conversion& conversion : conversions)
        if (Convert(*options, conversion) != 0)
            exitCode = kExitFailed;
    return exitCode;
}
