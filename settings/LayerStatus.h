// The layer status of the main window's status bar: the layer's name, a comma and the width, and the layer's colour.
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
    virtual void setLayerColour(Colour colour) = 0;  // the layer's own colour, shown beside its name
};

// For a known layer: its status name and its colour; then, in every case, "," and the width are appended to
// whatever the caption holds, so an unknown layer leaves name and colour alone and grows the caption.
void ShowLayerStatus(StatusLabel& label, const ConversionSettings& settings);

}  // namespace tessoval
