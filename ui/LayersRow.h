// 图层: how the picture becomes board layers, a row of the preview's bar: one layer (单层, the parameters
// dialog's, as always), the picture's colours with a layer for each (按颜色), an SVG's Inkscape layers (SVG图层),
// or a picture chosen for each layer (按文件).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/OptionsFile.h"

namespace tessoval {

// The layers a colour or a file can be given, in the order the boxes offer them.
std::vector<LayerCode> ArtLayersOffered();

// A colour table's rows for a picture's common colours: each colour takes the layers of the chosen colour nearest
// it within the merging distance; a colour without one takes none, but for the darkest colour of a table that
// has no layer at all, which takes `layer` (the picture's ink, as 单层 reads it).
std::vector<ColourItem> ColourTableFor(const std::vector<std::uint32_t>& colours,
                                       const std::vector<ColourItem>& chosen, LayerCode layer);

class TLayersRow final : public QWidget {
    Q_OBJECT
public:
    explicit TLayersRow(QWidget* parent);

    QComboBox* WayBox;          // 图层: 单层, 按颜色, SVG图层, 按文件
    QTableWidget* ColourTable;  // 按颜色: a row a colour, its swatch and #rrggbb, and a box of its layers
    QLabel* SvgLayers;          // SVG图层: the drawing's layers and what becomes of them
    QTableWidget* FileTable;    // 按文件: a row a layer, its name, the picture's path and a button to choose it

    // The choice the controls show; setting it shows it without telling anyone.
    LayerChoice choice() const;
    void setChoice(const LayerChoice& choice);
    // The SVG's top-level layer labels, or nullopt where the picture is no SVG (or does not parse).
    void setSvgLabels(const std::optional<std::vector<std::string>>& labels);
    // The box of a colour's row, and the path of a layer's row (for the tests).
    QComboBox* colourLayers(int row) const;
    QLineEdit* filePath(LayerCode layer) const;

signals:
    // The user changed the way, a colour's layers or a file.
    void changed();

private:
    void showWay();
    void chooseFile(int row);

    bool showing_ = false;
    std::vector<std::uint32_t> colours_;  // the table's colours, a row each
};

}  // namespace tessoval
