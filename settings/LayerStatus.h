// The layer status of the main window's status bar: the layer's name in its colour, a comma and the width.
#pragma once

#include <string>

#include "settings/Values.h"

namespace tessoval {

// What ShowLayerStatus needs of the label it writes to.
class StatusLabel {
public:
    virtual ~StatusLabel() = default;
    virtual std::string caption() const = 0;  // UTF-8
    virtual void setCaption(const std::string& caption) = 0;
    virtual void setFontColour(Colour colour) = 0;
};

// For a known layer: its status name in its colour; then, in every case, "," and the width are appended to
// whatever the caption holds, so an unknown layer leaves name and colour alone and grows the caption.
void ShowLayerStatus(StatusLabel& label, const ConversionSettings& settings);

}  // namespace tessoval
