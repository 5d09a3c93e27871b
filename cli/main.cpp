// tessoval-convert: converts a picture into a board file from the command line, with the desktop program's
// engine and byte for byte the same file. The only place that turns failures into exit codes.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/picture/PictureBoard.h"
#include "platform/io/FileSystem.h"
#include "platform/io/InOutError.h"
#include "platform/io/TextFile.h"
#include "settings/LayerTable.h"

namespace {

using namespace tessoval;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage: tessoval-convert [--layer L] [--width T] [-o OUT] [--force] [--quiet] PICTURE\n"
    "       tessoval-convert --help | --version\n"
    "\n"
    "Converts a black-and-white picture (bmp, dib, png, gif, pbm, pgm, ppm) into a board file (PCB FILE 4):\n"
    "every horizontal run of black pixels becomes a track, and so does every vertical run of three or more.\n"
    "\n"
    "  --layer L    board layer, 1..12 or its name in any letter case (\"top overlayer\" = 7); default 1\n"
    "  --width T    track width in mil, 1..99; one pixel becomes T mil; default 1\n"
    "  -o OUT       board file to write; default PICTURE with the extension .Pcb; - for standard output\n"
    "  --force      overwrite an existing OUT\n"
    "  --quiet      print nothing but errors\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Layers: 1 Top Layer, 2..5 Mid 1..4 Layer, 6 Bottom Layer, 7 Top OverLayer, 8 Bottom OverLayer,\n"
    "        9 Ground Plane, 10 Power Plane, 11 Board Layer, 12 Keep Out\n";

struct Options {
    ConversionSettings settings{1, 1};
    std::string picture;
    std::optional<std::string> output;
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
        if (*number >= 1 && *number <= 12)
            return static_cast<LayerCode>(*number);
    } else if (const LayerRow* row = LayerTable::findByStatusName(text)) {
        return row->code;
    }
    throw UsageError{"unknown layer '" + std::string(text) + "' (1..12 or a layer name)"};
}

LineWidth ParseWidth(std::string_view text)
{
    std::optional<int> number = ParseNumber(text);
    if (!number || *number < 1 || *number > 99)
        throw UsageError{"width must be a whole number of mil from 1 to 99, not '" + std::string(text) + "'"};
    return static_cast<LineWidth>(*number);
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
            if (!options.picture.empty())
                throw UsageError{"only one picture at a time"};
            options.picture = std::string(argument);
        } else if (argument == "--") {
            picturesOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return std::nullopt;
        } else if (argument == "--version") {
            std::puts("tessoval-convert 2.0");
            return std::nullopt;
        } else if (is("--layer")) {
            options.settings.layer = ParseLayer(value("--layer"));
        } else if (is("--width")) {
            options.settings.width = ParseWidth(value("--width"));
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
    if (options.picture.empty())
        throw UsageError{"no picture given"};
    if (options.output && options.output->empty())
        throw UsageError{"-o needs a file name"};
    return options;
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

BoardSummary WriteAndClose(const Picture& picture, const BoardRequest& request, TextFile& file, ProgressBar& bar)
{
    const BoardSummary summary = WriteBoard(picture, request, file, [&bar](int percent) { bar(percent); });
    file.close();
    bar.clear();
    return summary;
}

int Convert(const Options& options)
{
    const std::string output = options.output.value_or(ChangeFileExt(options.picture, ".Pcb"));
    const bool toStandardOutput = output == "-";
    if (!toStandardOutput && FileExists(output) && !options.force) {
        std::fprintf(stderr, "tessoval-convert: %s: File exists (use --force to overwrite)\n", output.c_str());
        return kExitFailed;
    }

    std::optional<Picture> picture;
    try {
        QuietStandardError quiet;
        picture.emplace(Picture::load(options.picture));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", options.picture.c_str(), error.what());
        return kExitFailed;
    }
    if (picture->kind() != Picture::Kind::Bitmap) {
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", options.picture.c_str(), Picture::kNotABitmap);
        return kExitFailed;
    }

    ProgressBar bar(!options.quiet && ::isatty(STDERR_FILENO));
    const BoardRequest request{options.settings};
    BoardSummary written{};
    try {
        if (toStandardOutput) {
            TextFile file = TextFile::forDescriptor(STDOUT_FILENO, false);
            written = WriteAndClose(*picture, request, file, bar);
        } else {
            ReplacingFile replacing(output);
            written = WriteAndClose(*picture, request, replacing.file(), bar);
            replacing.commit(options.force);
        }
    } catch (const std::exception& error) {
        bar.clear();
        std::fprintf(stderr, "tessoval-convert: %s: %s\n", toStandardOutput ? "standard output" : output.c_str(),
                     error.what());
        return kExitFailed;
    }
    if (!options.quiet) {
        const char* const name = toStandardOutput ? "standard output" : output.c_str();
        std::FILE* stream = toStandardOutput ? stderr : stdout;
        std::fprintf(stream, "%s: %llu tracks, %llu bytes, %s\n", name,
                     static_cast<unsigned long long>(written.tracks), static_cast<unsigned long long>(written.bytes),
                     BoardSizeText(SizeOfBoard(written.extent, options.settings.width)).c_str());
        std::fflush(stream);
        if (const std::optional<std::string> warning = WidthWarning(options.settings))
            std::fprintf(stderr, "tessoval-convert: %s: warning: %s\n", name, warning->c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file size limit a write fails with EFBIG, reported as a full disk, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);

    std::optional<Options> options;
    try {
        options = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tessoval-convert: %s\nTry 'tessoval-convert --help'.\n", error.text.c_str());
        return kExitUsage;
    }
    if (!options)
        return std::fflush(stdout) == 0 ? 0 : kExitFailed;
    return Convert(*options);
}
