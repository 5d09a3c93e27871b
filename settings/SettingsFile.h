// The settings and statistics file Tessoval.ini: window position, layer, width and usage statistics, written as
// eleven INI-looking lines and read back as a fixed sequence of tokens (keys are never compared).
#pragma once

#include <string>
#include <vector>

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
// whole (a link's target is replaced and the link kept). The folder is made when missing. A settings file that is
// not a regular file is left alone: "File access denied".
void WriteSettings(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                   const UsageStatistics& statistics);

// The write when the main window closes, so that programs closing in turn keep each other's counts. Under an
// flock on NAME.lock beside the file (waited on for at most 2 s, then written without it) the file is read again
// and written with this run's position, layer and width and with the statistics it holds plus this run's
// additions (`statistics` less `readAtStartUp`); a program alone so writes exactly `statistics`. Where the re-read
// fails, `statistics` is written, and a file that is there but could not be read is first renamed to NAME.bad
// (replacing an older one). A settings file that is not a regular file is left alone: "File access denied".
void WriteSettingsAtClose(const std::string& path, const WindowPosition& window, const ConversionSettings& settings,
                          const UsageStatistics& statistics, const UsageStatistics& readAtStartUp);

// Start-up: set the colour steps; read the file, or set the defaults and create it (a file that appears
// meanwhile is read instead); count the start-up; show the layer status. A failure leaves the rest undone and is
// thrown on. `readAtStartUp` gets the statistics as they stand before the start-up is counted, also after a
// failure: the base of what this run adds.
void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status,
                     UsageStatistics& readAtStartUp);
void StartUpSettings(const std::string& path, WindowPosition& window, ConversionSettings& settings,
                     UsageStatistics& statistics, ColourSteps& steps, StatusLabel& status);

// Where the main window goes when its restored position is off every screen: rectangles in screen pixels.
struct ScreenRect {
    int left;
    int top;
    int width;
    int height;
};
// The window's position, moved onto the nearest screen only when no 40 x 20 pixel part of its top strip (its
// full width, 20 pixels high) lies on any one screen.
ScreenRect PositionOnScreens(ScreenRect window, const std::vector<ScreenRect>& screens);

}  // namespace tessoval
