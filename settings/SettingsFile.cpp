// Reading and writing Tessoval.ini.
#include "settings/SettingsFile.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include "platform/io/FileSystem.h"
#include "platform/io/InOutError.h"
#include "platform/io/TextFile.h"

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

void WriteSettings(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                   const UsageStatistics& statistics)
{
    MakeDirectories(DirectoryOf(path));
    ReplacingFile replacing(path);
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
    replacing.commit();
}

void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status)
{
    steps = kStartUpColourSteps;
    if (FileExists(path)) {
        ReadSettings(path, window, settings, statistics);
    } else {
        settings = kFirstStartUpSettings;
        statistics = kFirstStartUpStatistics;
        WriteSettings(path, window, settings, statistics);
    }
    statistics.uses = SaturatingAdd(statistics.uses, 1);
    ShowLayerStatus(status, settings);
}

}  // namespace tessoval
