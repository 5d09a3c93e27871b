// The layer status text.
#include "settings/LayerStatus.h"

#include "settings/LayerTable.h"

namespace tessoval {

void ShowLayerStatus(StatusLabel& label, const ConversionSettings& settings)
{
    if (const LayerRow* row = LayerTable::find(settings.layer)) {
        label.setCaption(std::string(row->statusName));
        label.setLayerColour(row->statusColour);
    }
    label.setCaption(label.caption() + "," + std::to_string(settings.width));
}

}  // namespace tessoval
