// The twelve board layers: what the status bar calls them, their colours, and their buttons in the
// parameters dialog. The one place these names and colours are written down.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "settings/Values.h"

namespace tessoval {

struct LayerRow {
    LayerCode code;
    std::string_view statusName;     // shown in the status bar
    Colour statusColour;             // 0x00BBGGRR, also the dialog button's font colour
    std::string_view dialogButton;   // the parameters dialog's radio button for this layer
    std::string_view dialogCaption;  // that button's caption (spelled differently on purpose)
};

class LayerTable {
public:
    static const std::array<LayerRow, 12>& rows();
    // The row of a code, or nothing for a code outside 1..12.
    static const LayerRow* find(LayerCode code);
    // The row whose status name matches, ignoring letter case ("top overlayer" is layer 7).
    static const LayerRow* findByStatusName(std::string_view name);
    // The row whose dialog button has this name ("RadioButton11" is layer 12).
    static const LayerRow* findByDialogButton(std::string_view button);
};

}  // namespace tessoval
