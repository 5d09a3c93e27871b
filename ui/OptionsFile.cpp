// options.conf: the INI form Qt's settings class used to write ([General], key=value lines, keys sorted, other
// sections after it), read and written here under the same file rules as the settings file.
#include "ui/OptionsFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <system_error>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/FabRules.h"
#include "formats/Formats.h"
#include "formats/KiCadNames.h"
#include "formats/LayerNames.h"
#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "io/TextFile.h"

namespace tessoval {
namespace {

// Far more than the file ever holds; a larger file is not an options file and is not read.
constexpr std::size_t kLargestFile = 1 << 20;

// A section's keys, each with its value as it stands after the '=' (blanks around it dropped).
using Section = std::map<std::string, std::string>;

struct OptionsText {
    Section general;
    std::map<std::string, Section> others;
};

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsGeneral(std::string_view name)
{
    constexpr std::string_view kGeneral = "general";
    if (name.size() != kGeneral.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((name[i] | 0x20) != kGeneral[i])
            return false;
    return true;
}

// Keys before any section belong to [General]; comments, blank lines and lines that are neither a section nor
// key=value are dropped, as Qt's reader dropped them; of a key given twice the later value counts.
OptionsText Parsed(std::string_view text)
{
    OptionsText parsed;
    Section* section = &parsed.general;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos)
                continue;
            const std::string_view name = line.substr(1, close - 1);
            section = IsGeneral(name) ? &parsed.general : &parsed.others[std::string(name)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view key = Trimmed(line.substr(0, equals));
        if (!key.empty())
            (*section)[std::string(key)] = std::string(Trimmed(line.substr(equals + 1)));
    }
    return parsed;
}

void PrintSection(std::string& text, std::string_view name, const Section& section)
{
    text += "[";
    text += name;
    text += "]\n";
    for (const auto& [key, value] : section)
        text += key + "=" + value + "\n";
}

// [General] first, the other sections after it in order of their names, a blank line between two.
std::string Printed(const OptionsText& options)
{
    std::string text;
    PrintSection(text, "General", options.general);
    for (const auto& [name, section] : options.others) {
        text += "\n";
        PrintSection(text, name, section);
    }
    return text;
}

// A value as Qt's reader gave it: quotes taken off, backslash escapes undone, a ';' outside quotes starts a
// comment. A value with a ',' outside quotes was a list, never one of this file's values: nullopt.
std::optional<std::string> Decoded(std::string_view value)
{
    std::string decoded;
    bool quoted = false;
    std::size_t unquotedEnd = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            decoded += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
        } else if (!quoted && c == ';') {
            break;
        } else if (!quoted && c == ',') {
            return std::nullopt;
        } else {
            decoded += c;
        }
        if (quoted || c != ' ')
            unquotedEnd = decoded.size();
    }
    decoded.resize(unquotedEnd);
    return decoded;
}

// What reading the file found.
struct FileText {
    enum class State { Missing, NotRegular, Unreadable, Read };
    State state = State::Missing;
    std::string text;     // State::Read: the file's bytes
    std::string problem;  // State::Unreadable: why
};

// The file's text, read whole. Anything but a regular file is not opened for long (a FIFO is not waited on); a
// regular file that cannot be read, or one larger than any this program writes, is Unreadable.
FileText ReadWhole(const std::string& path)
{
    FileText result;
    int fd = -1;
    try {
        fd = OpenRegularFileForReading(path);
    } catch (const InOutError& error) {
        struct stat info {};
        if (error.errnoValue() == ENOENT || error.errnoValue() == ENOTDIR)
            result.state = FileText::State::Missing;
        else if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            result.state = FileText::State::NotRegular;
        else
            result = {FileText::State::Unreadable, {}, error.what()};
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            result = {FileText::State::Unreadable, {}, StandardIoText(errno)};
            break;
        }
        if (got == 0) {
            result.state = FileText::State::Read;
            break;
        }
        if (result.text.size() + static_cast<std::size_t>(got) > kLargestFile) {
            result = {FileText::State::Unreadable, {}, "larger than 1 MiB"};
            break;
        }
        result.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return result;
}

// The file's text; nothing for a missing file, a name that is not a regular file, or one that cannot be read.
std::string ReadText(const std::string& path)
{
    FileText read = ReadWhole(path);
    return read.state == FileText::State::Read ? std::move(read.text) : std::string();
}

// A value as Qt's reader takes it back whole: backslashes, quotes and line breaks escaped, and the value quoted
// where a ',' or ';' or blanks at its ends would otherwise change what is read.
std::string Encoded(std::string_view value)
{
    std::string encoded;
    bool quote = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    for (char c : value) {
        switch (c) {
        case '\\': encoded += "\\\\"; break;
        case '"': encoded += "\\\""; break;
        case '\n': encoded += "\\n"; break;
        case '\r': encoded += "\\r"; break;
        case '\t': encoded += "\\t"; break;
        default:
            quote |= c == ',' || c == ';';
            encoded += c;
        }
    }
    return quote ? "\"" + encoded + "\"" : encoded;
}

// Sets `values` in the file's [General] section, keeping whatever else it holds, through a temporary file that
// replaces the old one only when whole; false when the file was not written. A file that is there but cannot be
// read whole is left as it is, and so is one that these values would make too large to be read back.
bool WriteKeys(const std::string& path, const std::map<std::string, std::string>& values)
{
    try {
        MakeDirectories(DirectoryOf(path));
        RefuseNotRegular(path);
        const FileText held = ReadWhole(path);
        if (held.state == FileText::State::Unreadable)
            return false;
        OptionsText text = Parsed(held.text);
        for (const auto& [key, value] : values) {
            // The board maker's and the half-tone's keys are written once chosen, so that a file of neither stays
            // as it was.
            const bool optional = key == "fab" || key == "mask_margin_mm" || key == "halftone" || key == "cell_mm";
            const bool unchosen = value.empty() || (key == "halftone" && value == "false");
            if (optional && unchosen && !text.general.contains(key))
                continue;
            text.general[key] = value;
        }
        const std::string printed = Printed(text);
        if (printed.size() > kLargestFile)
            return false;
        ReplacingFile replacing(path);
        // A FIFO or device put in its place meanwhile is not written into either.
        if (replacing.writesInPlace())
            return false;
        replacing.file().write(printed);
        replacing.commit();
        return true;
    } catch (const InOutError&) {
        return false;
    }
}

bool ReadFlag(const Section& general, const char* key)
{
    const auto found = general.find(key);
    return found != general.end() && Decoded(found->second) == "true";
}

std::optional<std::string> Value(const Section& general, const char* key)
{
    const auto found = general.find(key);
    return found != general.end() ? Decoded(found->second) : std::nullopt;
}

// A number as the file writes it, whatever the locale's decimal point; nullopt for anything else.
std::optional<double> Number(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    double number = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return number;
}

ArtworkOptions ArtworkFrom(const Section& general)
{
    ArtworkOptions options;
    options.mirror = ReadFlag(general, "mirror");
    options.negative = ReadFlag(general, "negative");
    const std::optional<std::string> digits = Value(general, "threshold");
    // Digits only: no sign, no blanks.
    if (digits && !digits->empty() && digits->size() <= 3 &&
        digits->find_first_not_of("0123456789") == std::string::npos && std::stoi(*digits) <= 255)
        options.threshold = static_cast<std::uint8_t>(std::stoi(*digits));
    return options;
}

std::map<std::string, std::string> ArtworkKeys(const ArtworkOptions& options)
{
    return {{"mirror", options.mirror ? "true" : "false"},
            {"negative", options.negative ? "true" : "false"},
            {"threshold", std::to_string(options.threshold)}};
}

LetteringChoice LetteringFrom(const Section& general)
{
    LetteringChoice choice;
    choice.text = Value(general, "text").value_or("");
    // A text longer than the dialog keeps was not written by it.
    if (LetteringCharacters(choice.text) > kLongestLetteringText)
        choice.text.clear();
    choice.font = Value(general, "font").value_or("");
    const std::optional<double> height = Number(Value(general, "height_mm"));
    if (height && *height >= 0.5 && *height <= 500)
        choice.heightMm = std::round(*height * 10) / 10;
    return choice;
}

std::map<std::string, std::string> LetteringKeys(const LetteringChoice& choice)
{
    char height[32];
    std::snprintf(height, sizeof height, "%.1f", choice.heightMm);
    return {{"text", Encoded(choice.text)}, {"font", Encoded(choice.font)}, {"height_mm", height}};
}

BoardChoices BoardFrom(const Section& general)
{
    BoardChoices choices;
    if (const std::optional<std::string> format = Value(general, "format")) {
        for (const FormatInfo& row : kFormats)
            if (*format == row.name)
                choices.format = row.format;
    }
    if (Value(general, "shapes") == "tracks")
        choices.shapes = ShapeKind::Tracks;
    choices.curves = Value(general, "shapes") == "curves";
    if (const std::optional<double> size = Number(Value(general, "size_mm")); size && *size >= 0 && *size <= 1000)
        choices.sizeHundredths = static_cast<int>(std::lround(*size * 100));
    choices.mask = ReadFlag(general, "mask");
    choices.crop = ReadFlag(general, "crop");
    if (const std::optional<std::string> fab = Value(general, "fab"))
        if (const FabPreset* preset = FabPresetNamed(*fab))
            choices.fab = std::string(preset->name);
    if (const std::optional<double> margin = Number(Value(general, "mask_margin_mm"));
        margin && *margin >= 0 && *margin <= 1)
        choices.maskMarginMicrons = static_cast<int>(std::lround(*margin * 1000));
    if (const std::optional<std::string> pads = Value(general, "pads"); pads && !pads->empty() && !PadNumberFault(*pads))
        choices.pads = *pads;
    if (const std::optional<std::string> net = Value(general, "net"); net && !net->empty() && !NetNameFault(*net))
        choices.net = *net;
    choices.halftone = ReadFlag(general, "halftone");
    if (const std::optional<double> cell = Number(Value(general, "cell_mm")); cell && *cell >= 0.01 && *cell <= 100)
        choices.cellMicrons = static_cast<int>(std::lround(*cell * 100)) * 10;
    return choices;
}

std::map<std::string, std::string> BoardKeys(const BoardChoices& choices)
{
    char size[32];
    std::snprintf(size, sizeof size, "%d.%02d", choices.sizeHundredths / 100, choices.sizeHundredths % 100);
    // The maker's own expansion is written as no number.
    char margin[32] = "";
    if (choices.maskMarginMicrons >= 0)
        std::snprintf(margin, sizeof margin, "%d.%03d", choices.maskMarginMicrons / 1000,
                      choices.maskMarginMicrons % 1000);
    // The screen's own cell is written as no number.
    char cell[32] = "";
    if (choices.cellMicrons > 0)
        std::snprintf(cell, sizeof cell, "%d.%02d", choices.cellMicrons / 1000, choices.cellMicrons % 1000 / 10);
    return {{"format", std::string(InfoOf(choices.format).name)},
            {"shapes", choices.shapes == ShapeKind::Tracks ? "tracks"
                       : choices.curves                  ? "curves"
                                                         : "outlines"},
            {"size_mm", size},
            {"mask", choices.mask ? "true" : "false"},
            {"crop", choices.crop ? "true" : "false"},
            {"fab", choices.fab},
            {"mask_margin_mm", margin},
            {"pads", Encoded(choices.pads)},
            {"net", Encoded(choices.net)},
            {"halftone", choices.halftone ? "true" : "false"},
            {"cell_mm", cell}};
}

constexpr std::pair<LayerWay, const char*> kLayerWays[] = {
    {LayerWay::Single, "single"}, {LayerWay::Colours, "colours"}, {LayerWay::SvgLayers, "svg"},
    {LayerWay::Files, "files"}};

LayerChoice LayersFrom(const Section& general)
{
    LayerChoice choice;
    const std::optional<std::string> way = Value(general, "layers");
    for (const auto& [code, name] : kLayerWays)
        if (way == name)
            choice.way = code;
    if (const std::optional<std::string> key = Value(general, "layer_colours"); key && !key->empty()) {
        try {
            choice.colours = ParseColourKey(*key);
        } catch (const ArtworkKeyError&) {
            choice.colours.clear();
        }
    }
    if (const std::optional<std::string> files = Value(general, "layer_files"); files && !files->empty()) {
        std::size_t start = 0;
        try {
            while (start <= files->size()) {
                const std::size_t end = std::min(files->find('\n', start), files->size());
                choice.files.push_back(ParseArtItem(std::string_view(*files).substr(start, end - start)));
                start = end + 1;
            }
        } catch (const ArtworkKeyError&) {
            choice.files.clear();
        }
    }
    return choice;
}

std::map<std::string, std::string> LayerKeys(const LayerChoice& choice)
{
    std::string way;
    for (const auto& [code, name] : kLayerWays)
        if (choice.way == code)
            way = name;
    std::string files;
    for (const auto& [layer, path] : choice.files) {
        if (!files.empty())
            files.push_back('\n');
        files.append(ArtLayerName(layer));
        files.push_back('=');
        files.append(path);
    }
    return {{"layers", way},
            {"layer_colours", Encoded(ColourKeyText(choice.colours))},
            {"layer_files", Encoded(files)}};
}

}  // namespace

std::size_t LetteringCharacters(std::string_view text)
{
    // Every byte but a UTF-8 continuation byte starts a character.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string OptionsFilePath(const std::string& settingsPath)
{
    return (std::filesystem::path(settingsPath).parent_path() / "options.conf").string();
}

OptionsFileRead ReadOptionsFile(const std::string& path)
{
    OptionsFileRead read;
    const FileText held = ReadWhole(path);
    if (held.state == FileText::State::Unreadable) {
        read.warning = "The options file " + path + " cannot be read (" + held.problem +
                       "): the options start from their defaults, and the file is left as it is";
        return read;
    }
    const OptionsText text = Parsed(held.text);
    read.values = {ArtworkFrom(text.general), LetteringFrom(text.general), BoardFrom(text.general),
                   LayersFrom(text.general)};
    return read;
}

bool WriteChangedOptions(const std::string& path, const StoredOptions& before, const StoredOptions& now)
{
    std::map<std::string, std::string> keys;
    if (!(now.artwork == before.artwork))
        keys.merge(ArtworkKeys(now.artwork));
    if (!(now.lettering == before.lettering)) {
        if (LetteringCharacters(now.lettering.text) > kLongestLetteringText)
            return false;
        keys.merge(LetteringKeys(now.lettering));
    }
    if (!(now.board == before.board))
        keys.merge(BoardKeys(now.board));
    if (!(now.layers == before.layers))
        keys.merge(LayerKeys(now.layers));
    return !keys.empty() && WriteKeys(path, keys);
}

ArtworkOptions ReadArtworkOptions(const std::string& path)
{
    return ArtworkFrom(Parsed(ReadText(path)).general);
}

bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options)
{
    return WriteKeys(path, ArtworkKeys(options));
}

LetteringChoice ReadLetteringChoice(const std::string& path)
{
    return LetteringFrom(Parsed(ReadText(path)).general);
}

bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice)
{
    if (LetteringCharacters(choice.text) > kLongestLetteringText)
        return false;
    return WriteKeys(path, LetteringKeys(choice));
}

BoardChoices ReadBoardChoices(const std::string& path)
{
    return BoardFrom(Parsed(ReadText(path)).general);
}

bool WriteBoardChoices(const std::string& path, const BoardChoices& choices)
{
    return WriteKeys(path, BoardKeys(choices));
}

LayerChoice ReadLayerChoice(const std::string& path)
{
    return LayersFrom(Parsed(ReadText(path)).general);
}

bool WriteLayerChoice(const std::string& path, const LayerChoice& choice)
{
    return WriteKeys(path, LayerKeys(choice));
}

}  // namespace tessoval
