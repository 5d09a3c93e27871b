// The settings and statistics file Tessoval.ini: window position, layer, width and usage statistics, written as
// eleven INI-looking lines and read back as a fixed sequence of tokens (keys are never compared).
#pragma once

#include <string>

#include "settings/LayerStatus.h"
#include "settings/Values.h"

namespace tessoval {

// What the settings file needs of the main window: its position on the screen, in pixels.
class WindowPosition {
public:
    virtual ~WindowPosition() = default;
    virtual int left() const = 0;
    virtual int top() const = 0;
    virtual void setLeft(int left) = 0;
    virtual void setTop(int top) = 0;
};

// The values of a first start-up: layer 1, width 1, statistics 0, colour steps 6, 4, 2.
inline constexpr ConversionSettings kFirstStartUpSettings{1, 1};
inline constexpr UsageStatistics kFirstStartUpStatistics{0, 0, 0};
inline constexpr ColourSteps kStartUpColourSteps{6, 4, 2};

// ${XDG_CONFIG_HOME:-$HOME/.config}/tessoval/Tessoval.ini
std::string SettingsFilePath();

// Reads the file and moves the window to the stored position. Values read before a failure keep their new
// values. A file that ends early throws "Read beyond end of file" after giving the values not yet read their
// first start-up defaults; any other failure leaves those as they were.
void ReadSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                  UsageStatistics& statistics);

// Writes the eleven lines, through a temporary file in the same folder that replaces the old file only when
// whole. The folder is made when missing.
void WriteSettings(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                   const UsageStatistics& statistics);

// Start-up: set the colour steps; read the file, or set the defaults and create it; count the start-up; show
// the layer status. A failure leaves the rest undone and is thrown on.
void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status);

}  // namespace tessoval
