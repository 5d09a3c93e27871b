// The layer table.
#include "settings/LayerTable.h"

#include <algorithm>
#include <cctype>

namespace tessoval {

const std::array<LayerRow, 12>& LayerTable::rows()
{
    static const std::array<LayerRow, 12> table = {{
        {1, "Top Layer", 0x0000FF, "RadioButton1", " Top Layer"},
        {2, "Mid 1 Layer", 0x000080, "RadioButton7", " Mid 1"},
        {3, "Mid 2 Layer", 0x008000, "RadioButton8", " Mid 2"},
        {4, "Mid 3 Layer", 0x00FF00, "RadioButton9", " Mid 3"},
        {5, "Mid 4 Layer", 0x800000, "RadioButton10", " MId 4"},
        {6, "Bottom Layer", 0xFF0000, "RadioButton2", " Bottom Layer"},
        {7, "Top OverLayer", 0x00FFFF, "RadioButton3", " Top Overlayer"},
        {8, "Bottom OverLayer", 0xFF00FF, "RadioButton4", " Bottom Overlayer"},
        {9, "Ground Plane", 0x808000, "RadioButton6", " Ground Plane"},
        {10, "Power Plane", 0xFFFF00, "RadioButton5", " Power Plane"},
        {11, "Board Layer", 0x000045, "RadioButton12", " Board Layer"},
        {12, "Keep Out", 0x800080, "RadioButton11", " Keep Out"},
    }};
    return table;
}

const LayerRow* LayerTable::find(LayerCode code)
{
    if (code < 1 || code > 12)
        return nullptr;
    return &rows()[code - 1];
}

const LayerRow* LayerTable::findByStatusName(std::string_view name)
{
    auto sameIgnoringCase = [name](const LayerRow& row) {
        return std::equal(name.begin(), name.end(), row.statusName.begin(), row.statusName.end(),
                          [](char a, char b) {
                              return std::tolower(static_cast<unsigned char>(a)) ==
                                     std::tolower(static_cast<unsigned char>(b));
                          });
    };
    auto it = std::find_if(rows().begin(), rows().end(), sameIgnoringCase);
    return it == rows().end() ? nullptr : &*it;
}

const LayerRow* LayerTable::findByDialogButton(std::string_view button)
{
    auto it = std::find_if(rows().begin(), rows().end(),
                           [button](const LayerRow& row) { return row.dialogButton == button; });
    return it == rows().end() ? nullptr : &*it;
}

}  // namespace tessoval
