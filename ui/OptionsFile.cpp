// options.conf: the INI form Qt's settings class used to write ([General], key=value lines, keys sorted, other
// sections after it), read and written here under the same file rules as the settings file.
#include "ui/OptionsFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <system_error>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "formats/Formats.h"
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

// The file's text; nothing for a missing file. Anything but a regular file, or one too large, is refused
// (a FIFO without being waited on).
std::string ReadText(const std::string& path)
{
    const int fd = OpenRegularFileForReading(path);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() + static_cast<std::size_t>(got) > kLargestFile) {
            const int error = got < 0 ? errno : got > 0 ? EFBIG : 0;
            ::close(fd);
            if (error != 0)
                throw InOutError::fromErrno(error);
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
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
// replaces the old one only when whole; false when the file was not written.
bool WriteKeys(const std::string& path, const std::map<std::string, std::string>& values)
{
    try {
        MakeDirectories(DirectoryOf(path));
        RefuseNotRegular(path);
        // What else the file holds stays; one that cannot be read is written with these values alone.
        OptionsText text;
        if (FileExists(path)) {
            try {
                text = Parsed(ReadText(path));
            } catch (const InOutError&) {
            }
        }
        for (const auto& [key, value] : values)
            text.general[key] = value;
        ReplacingFile replacing(path);
        // A FIFO or device put in its place meanwhile is not written into either.
        if (replacing.writesInPlace())
            return false;
        replacing.file().write(Printed(text));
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

}  // namespace

std::string OptionsFilePath(const std::string& settingsPath)
{
    return (std::filesystem::path(settingsPath).parent_path() / "options.conf").string();
}

ArtworkOptions ReadArtworkOptions(const std::string& path)
{
    ArtworkOptions options;
    OptionsText text;
    try {
        text = Parsed(ReadText(path));
    } catch (const InOutError&) {
        return options;
    }
    options.mirror = ReadFlag(text.general, "mirror");
    options.negative = ReadFlag(text.general, "negative");
    const auto threshold = text.general.find("threshold");
    const std::optional<std::string> digits =
        threshold != text.general.end() ? Decoded(threshold->second) : std::nullopt;
    // Digits only: no sign, no blanks.
    if (digits && !digits->empty() && digits->size() <= 3 &&
        digits->find_first_not_of("0123456789") == std::string::npos && std::stoi(*digits) <= 255)
        options.threshold = static_cast<std::uint8_t>(std::stoi(*digits));
    return options;
}

bool WriteArtworkOptions(const std::string& path, const ArtworkOptions& options)
{
    return WriteKeys(path, {{"mirror", options.mirror ? "true" : "false"},
                            {"negative", options.negative ? "true" : "false"},
                            {"threshold", std::to_string(options.threshold)}});
}

LetteringChoice ReadLetteringChoice(const std::string& path)
{
    LetteringChoice choice;
    OptionsText text;
    try {
        text = Parsed(ReadText(path));
    } catch (const InOutError&) {
        return choice;
    }
    const auto value = [&text](const char* key) -> std::optional<std::string> {
        const auto found = text.general.find(key);
        return found != text.general.end() ? Decoded(found->second) : std::nullopt;
    };
    choice.text = value("text").value_or("");
    choice.font = value("font").value_or("");
    if (const std::optional<std::string> height = value("height_mm")) {
        // Read as the file writes it, whatever the locale's decimal point.
        double number = 0;
        const auto [end, error] = std::from_chars(height->data(), height->data() + height->size(), number);
        if (error == std::errc() && end == height->data() + height->size() && number >= 0.5 && number <= 500)
            choice.heightMm = std::round(number * 10) / 10;
    }
    return choice;
}

bool WriteLetteringChoice(const std::string& path, const LetteringChoice& choice)
{
    char height[32];
    std::snprintf(height, sizeof height, "%.1f", choice.heightMm);
    return WriteKeys(path, {{"text", Encoded(choice.text)}, {"font", Encoded(choice.font)}, {"height_mm", height}});
}

BoardChoices ReadBoardChoices(const std::string& path)
{
    BoardChoices choices;
    OptionsText text;
    try {
        text = Parsed(ReadText(path));
    } catch (const InOutError&) {
        return choices;
    }
    const auto value = [&text](const char* key) -> std::optional<std::string> {
        const auto found = text.general.find(key);
        return found != text.general.end() ? Decoded(found->second) : std::nullopt;
    };
    if (const std::optional<std::string> format = value("format")) {
        for (const FormatInfo& row : kFormats)
            if (*format == row.name)
                choices.format = row.format;
    }
    if (value("shapes") == "tracks")
        choices.shapes = ShapeKind::Tracks;
    choices.curves = value("shapes") == "curves";
    if (const std::optional<std::string> size = value("size_mm")) {
        // Read as the file writes it, whatever the locale's decimal point.
        double number = 0;
        const auto [end, error] = std::from_chars(size->data(), size->data() + size->size(), number);
        if (error == std::errc() && end == size->data() + size->size() && number >= 0 && number <= 1000)
            choices.sizeHundredths = static_cast<int>(std::lround(number * 100));
    }
    choices.mask = ReadFlag(text.general, "mask");
    choices.crop = ReadFlag(text.general, "crop");
    return choices;
}

bool WriteBoardChoices(const std::string& path, const BoardChoices& choices)
{
    char size[32];
    std::snprintf(size, sizeof size, "%d.%02d", choices.sizeHundredths / 100, choices.sizeHundredths % 100);
    return WriteKeys(path, {{"format", std::string(InfoOf(choices.format).name)},
                            {"shapes", choices.shapes == ShapeKind::Tracks ? "tracks"
                                       : choices.curves                  ? "curves"
                                                                         : "outlines"},
                            {"size_mm", size},
                            {"mask", choices.mask ? "true" : "false"},
                            {"crop", choices.crop ? "true" : "false"}});
}

}  // namespace tessoval
