// Reading and writing Tessoval.ini.
#include "settings/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "io/FileSystem.h"
#include "io/InOutError.h"
#include "io/TextFile.h"

namespace tessoval {

std::string SettingsFilePath()
{
    std::string folder;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            const passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : "/";
        }
        folder = std::string(home) + "/.config";
    }
    return folder + "/tessoval/Tessoval.ini";
}

void ReadSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                  UsageStatistics& statistics)
{
    TextFile file = TextFile::openForReading(path);
    int valuesRead = 0;
    try {
        auto readValue = [&file] {
            file.skipToBlank();
            file.readChar();
            return file.readInteger();
        };
        file.skipLine();
        std::int32_t left = readValue();
        std::int32_t top = file.readInteger();
        window.setLeft(static_cast<std::int16_t>(left));
        window.setTop(static_cast<std::int16_t>(top));
        file.skipLine();
        file.skipLine();
        settings.layer = static_cast<LayerCode>(readValue());
        valuesRead = 1;
        settings.width = static_cast<LineWidth>(readValue());
        valuesRead = 2;
        file.skipLine();
        file.skipLine();
        statistics.files = readValue();
        valuesRead = 3;
        statistics.bytes = readValue();
        valuesRead = 4;
        statistics.uses = readValue();
        valuesRead = 5;
    } catch (const InOutError& error) {
        if (error.isReadBeyondEnd()) {
            // Everything not read yet takes the value a first start-up would give it.
            if (valuesRead < 1) settings.layer = kFirstStartUpSettings.layer;
            if (valuesRead < 2) settings.width = kFirstStartUpSettings.width;
            if (valuesRead < 3) statistics.files = kFirstStartUpStatistics.files;
            if (valuesRead < 4) statistics.bytes = kFirstStartUpStatistics.bytes;
            if (valuesRead < 5) statistics.uses = kFirstStartUpStatistics.uses;
        }
        throw;
    }
    file.close();
}

namespace {

void WriteSettingsFile(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                       const UsageStatistics& statistics, bool replaceExisting)
{
    MakeDirectories(DirectoryOf(path));
    RefuseNotRegular(path);
    ReplacingFile replacing(path, replaceExisting);
    TextFile& file = replacing.file();
    file.write("[Tessoval v2.0]\r\nPosition = ");
    file.writeInteger(static_cast<std::int16_t>(window.left()));
    file.write("   ");
    file.writeInteger(static_cast<std::int16_t>(window.top()));
    file.write("\r\n\r\n[Value]\r\nLayer = ");
    file.writeInteger(settings.layer);
    file.write("\r\nThick = ");
    file.writeInteger(settings.width);
    file.write("\r\n\r\n[sum]\r\nfiles = ");
    file.writeInteger(statistics.files);
    file.write("\r\nsizes = ");
    file.writeInteger(statistics.bytes);
    file.write("\r\nnum = ");
    file.writeInteger(statistics.uses);
    file.writeLineEnd();
    replacing.commit(replaceExisting);
}

// Takes the position the reader gives and keeps it to itself.
struct IgnoredPosition final : WindowPosition {
    int left() const override { return 0; }
    int top() const override { return 0; }
    void setLeft(int) override {}
    void setTop(int) override {}
};

std::int32_t Merged(std::int32_t held, std::int32_t now, std::int32_t atStartUp)
{
    return SaturatingAdd(held, static_cast<long long>(now) - atStartUp);
}

}  // namespace

void WriteSettings(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                   const UsageStatistics& statistics)
{
    WriteSettingsFile(path, window, settings, statistics, true);
}

void WriteSettingsAtClose(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                          const UsageStatistics& statistics, const UsageStatistics& readAtStartUp)
{
    MakeDirectories(DirectoryOf(path));
    RefuseNotRegular(path);
    const FileLock lock(path + ".lock", 2000);
    UsageStatistics written = statistics;
    if (FileExists(path)) {
        IgnoredPosition position;
        ConversionSettings heldSettings = settings;
        UsageStatistics held = readAtStartUp;
        try {
            ReadSettings(path, position, heldSettings, held);
            written.uses = Merged(held.uses, statistics.uses, readAtStartUp.uses);
            written.files = Merged(held.files, statistics.files, readAtStartUp.files);
            written.bytes = Merged(held.bytes, statistics.bytes, readAtStartUp.bytes);
        } catch (const InOutError&) {
            // What cannot be read is kept aside, never written over.
            RenameAside(path, ".bad");
        }
    }
    WriteSettingsFile(path, window, settings, written, true);
}

void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status,
                     UsageStatistics& readAtStartUp)
{
    steps = kStartUpColourSteps;
    try {
        bool exists = FileExists(path);
        if (!exists) {
            settings = kFirstStartUpSettings;
            statistics = kFirstStartUpStatistics;
            try {
                WriteSettingsFile(path, window, settings, statistics, false);
            } catch (const InOutError& error) {
                // Another program made it meanwhile.
                if (error.errnoValue() != EEXIST)
                    throw;
                exists = true;
            }
        }
        if (exists)
            ReadSettings(path, window, settings, statistics);
    } catch (const InOutError&) {
        readAtStartUp = statistics;
        throw;
    }
    readAtStartUp = statistics;
    statistics.uses = SaturatingAdd(statistics.uses, 1);
    ShowLayerStatus(status, settings);
}

void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status)
{
    UsageStatistics readAtStartUp;
    StartUpSettings(path, window, settings, statistics, steps, status, readAtStartUp);
}

namespace {

// How far apart two ranges [a, a + aLength) and [b, b + bLength) lie; 0 where they meet or overlap.
long long Gap(long long a, long long aLength, long long b, long long bLength)
{
    if (a + aLength <= b)
        return b - (a + aLength);
    if (b + bLength <= a)
        return a - (b + bLength);
    return 0;
}

// The start that puts a range of `length` inside [from, from + room), or at its start where it is too long.
int Clamped(int start, int length, int from, int room)
{
    if (length >= room || start < from)
        return from;
    return start + length > from + room ? from + room - length : start;
}

}  // namespace

ScreenRect PositionOnScreens(ScreenRect window, const std::vector<ScreenRect>& screens)
{
    constexpr int kPartWidth = 40;
    constexpr int kStripHeight = 20;
    const ScreenRect* nearest = nullptr;
    long long nearestDistance = 0;
    for (const ScreenRect& screen : screens) {
        const long long left = std::max<long long>(window.left, screen.left);
        const long long right = std::min<long long>(static_cast<long long>(window.left) + window.width,
                                                    static_cast<long long>(screen.left) + screen.width);
        const long long top = std::max<long long>(window.top, screen.top);
        const long long bottom = std::min<long long>(static_cast<long long>(window.top) + kStripHeight,
                                                     static_cast<long long>(screen.top) + screen.height);
        if (right - left >= kPartWidth && bottom - top >= kStripHeight)
            return window;
        const long long dx = Gap(window.left, window.width, screen.left, screen.width);
        const long long dy = Gap(window.top, kStripHeight, screen.top, screen.height);
        const long long distance = dx * dx + dy * dy;
        if (nearest == nullptr || distance < nearestDistance) {
            nearest = &screen;
            nearestDistance = distance;
        }
    }
    if (nearest == nullptr)
        return window;
    window.left = Clamped(window.left, window.width, nearest->left, nearest->width);
    window.top = Clamped(window.top, window.height, nearest->top, nearest->height);
    return window;
}

}  // namespace tessoval
