// The 图层 row.
#include "ui/LayersRow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "formats/LayerNames.h"
#include "widgets/Dialogs.h"

namespace tessoval {
namespace {

// The table's height: up to eight colours, or the files' rows, without growing the window much.
constexpr int kTableRows = 4;

QString LayersText(const std::vector<LayerCode>& layers)
{
    if (layers.empty())
        return QStringLiteral("none");
    QStringList names;
    for (const LayerCode layer : layers)
        names << QString::fromUtf8(ArtLayerName(layer).data(), static_cast<qsizetype>(ArtLayerName(layer).size()));
    return names.join(QLatin1Char('+'));
}

std::vector<LayerCode> LayersOfText(const QString& text)
{
    std::vector<LayerCode> layers;
    for (const QString& name : text.split(QLatin1Char('+')))
        if (const std::optional<LayerCode> code = LayerOfArtName(name.toStdString()))
            layers.push_back(*code);
    return layers;
}

int Brightness(std::uint32_t rgb)
{
    return int((rgb >> 16) & 0xFF) + int((rgb >> 8) & 0xFF) + int(rgb & 0xFF);
}

}  // namespace

std::vector<LayerCode> ArtLayersOffered()
{
    return {1, kTopMask, 7, 6, kBottomMask, 8, 11, 12, 2, 3, 4, 5, 9, 10, kDrills};
}

std::vector<ColourItem> ColourTableFor(const std::vector<std::uint32_t>& colours,
                                       const std::vector<ColourItem>& chosen, LayerCode layer)
{
    std::vector<ColourItem> table;
    bool anyLayer = false;
    for (const std::uint32_t colour : colours) {
        ColourItem item{colour, {}};
        std::int64_t least = std::int64_t{kColourMerge} * kColourMerge + 1;
        for (const ColourItem& other : chosen)
            if (const std::int64_t d = ColourDistance2(colour, other.rgb); d < least) {
                least = d;
                item.layers = other.layers;
            }
        anyLayer |= !item.layers.empty();
        table.push_back(std::move(item));
    }
    if (!anyLayer && !table.empty()) {
        const auto darkest = std::min_element(table.begin(), table.end(), [](const ColourItem& a, const ColourItem& b) {
            return Brightness(a.rgb) < Brightness(b.rgb);
        });
        darkest->layers = {layer};
    }
    return table;
}

TLayersRow::TLayersRow(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    WayBox = new QComboBox(this);
    for (const char* way : {"单层", "按颜色", "SVG图层", "按文件"})
        WayBox->addItem(QString::fromUtf8(way));
    WayBox->setToolTip(
        QString::fromUtf8("图形分成哪些板层: 单层 (参数里的层)、按颜色、SVG 的 Inkscape 图层、每层一个文件"));
    auto* caption = new QLabel(QString::fromUtf8("图层"), this);
    caption->setBuddy(WayBox);
    SvgLayers = new QLabel(this);
    SvgLayers->setWordWrap(true);
    top->addWidget(caption);
    top->addWidget(WayBox);
    top->addWidget(SvgLayers, 1);
    top->addStretch(0);
    layout->addLayout(top);

    const auto table = [this](int columns) {
        auto* made = new QTableWidget(0, columns, this);
        made->horizontalHeader()->hide();
        made->verticalHeader()->hide();
        made->horizontalHeader()->setStretchLastSection(true);
        made->setSelectionMode(QAbstractItemView::NoSelection);
        made->setEditTriggers(QAbstractItemView::NoEditTriggers);
        made->setFixedHeight(made->verticalHeader()->defaultSectionSize() * kTableRows + 2 * made->frameWidth());
        return made;
    };
    ColourTable = table(2);
    FileTable = table(3);
    const std::vector<LayerCode> layers = ArtLayersOffered();
    FileTable->setRowCount(static_cast<int>(layers.size()));
    for (int row = 0; row < FileTable->rowCount(); ++row) {
        const std::string_view name = ArtLayerName(layers[static_cast<std::size_t>(row)]);
        auto* item = new QTableWidgetItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        item->setData(Qt::UserRole, int(layers[static_cast<std::size_t>(row)]));
        FileTable->setItem(row, 0, item);
        auto* button = new QToolButton(FileTable);
        button->setText(QStringLiteral("…"));
        button->setToolTip(QString::fromUtf8("选择这一层的图形"));
        connect(button, &QToolButton::clicked, this, [this, row] { chooseFile(row); });
        FileTable->setCellWidget(row, 1, button);
        auto* path = new QLineEdit(FileTable);
        connect(path, &QLineEdit::editingFinished, this, [this] {
            if (!showing_)
                emit changed();
        });
        FileTable->setCellWidget(row, 2, path);
    }
    FileTable->resizeColumnToContents(0);
    FileTable->resizeColumnToContents(1);
    layout->addWidget(ColourTable);
    layout->addWidget(FileTable);
    connect(WayBox, &QComboBox::currentIndexChanged, this, [this] {
        showWay();
        if (!showing_)
            emit changed();
    });
    showWay();
}

void TLayersRow::showWay()
{
    const auto way = static_cast<LayerWay>(WayBox->currentIndex());
    ColourTable->setVisible(way == LayerWay::Colours);
    FileTable->setVisible(way == LayerWay::Files);
    SvgLayers->setVisible(way == LayerWay::SvgLayers);
}

QComboBox* TLayersRow::colourLayers(int row) const
{
    return qobject_cast<QComboBox*>(ColourTable->cellWidget(row, 1));
}

QLineEdit* TLayersRow::filePath(LayerCode layer) const
{
    for (int row = 0; row < FileTable->rowCount(); ++row)
        if (FileTable->item(row, 0)->data(Qt::UserRole).toInt() == int(layer))
            return qobject_cast<QLineEdit*>(FileTable->cellWidget(row, 2));
    return nullptr;
}

LayerChoice TLayersRow::choice() const
{
    LayerChoice choice;
    choice.way = static_cast<LayerWay>(WayBox->currentIndex());
    for (int row = 0; row < ColourTable->rowCount(); ++row)
        choice.colours.push_back(
            {colours_[static_cast<std::size_t>(row)], LayersOfText(colourLayers(row)->currentText())});
    for (int row = 0; row < FileTable->rowCount(); ++row) {
        const QString path = qobject_cast<QLineEdit*>(FileTable->cellWidget(row, 2))->text();
        if (!path.isEmpty())
            choice.files.emplace_back(static_cast<LayerCode>(FileTable->item(row, 0)->data(Qt::UserRole).toInt()),
                                      ToPath(path));
    }
    return choice;
}

void TLayersRow::setChoice(const LayerChoice& choice)
{
    showing_ = true;
    WayBox->setCurrentIndex(static_cast<int>(choice.way));
    colours_.clear();
    ColourTable->setRowCount(static_cast<int>(choice.colours.size()));
    QStringList offered{QStringLiteral("none")};
    for (const LayerCode layer : ArtLayersOffered())
        offered << LayersText({layer});
    offered << QStringLiteral("F.Cu+F.Mask") << QStringLiteral("B.Cu+B.Mask");
    for (int row = 0; row < ColourTable->rowCount(); ++row) {
        const ColourItem& item = choice.colours[static_cast<std::size_t>(row)];
        colours_.push_back(item.rgb);
        const QColor colour = QColor::fromRgb(item.rgb);
        auto* swatch = new QTableWidgetItem(colour.name());
        swatch->setData(Qt::DecorationRole, colour);
        ColourTable->setItem(row, 0, swatch);
        auto* box = new QComboBox(ColourTable);
        box->addItems(offered);
        const QString text = LayersText(item.layers);
        if (box->findText(text) < 0)
            box->addItem(text);
        box->setCurrentIndex(box->findText(text));
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            if (!showing_)
                emit changed();
        });
        ColourTable->setCellWidget(row, 1, box);
    }
    ColourTable->resizeColumnToContents(0);
    for (int row = 0; row < FileTable->rowCount(); ++row)
        qobject_cast<QLineEdit*>(FileTable->cellWidget(row, 2))->clear();
    for (const auto& [layer, path] : choice.files)
        if (QLineEdit* edit = filePath(layer))
            edit->setText(FromPath(path));
    showWay();
    showing_ = false;
}

void TLayersRow::setSvgLabels(const std::optional<std::vector<std::string>>& labels)
{
    if (!labels) {
        SvgLayers->setText(QString::fromUtf8("图形不是 SVG"));
        return;
    }
    QStringList used;
    QStringList left;
    for (const std::string& label : *labels)
        (LayerOfArtName(label) ? used : left) << QString::fromStdString(label);
    QString text =
        used.isEmpty() ? QString::fromUtf8("没有以板层命名的图层") : used.join(QStringLiteral(", "));
    if (!left.isEmpty())
        text += QString::fromUtf8("; 不用: ") + left.join(QStringLiteral(", "));
    SvgLayers->setText(text);
}

void TLayersRow::chooseFile(int row)
{
    TFileDialog dialog;
    dialog.filter = QString::fromUtf8("全部图形|*.bmp *.dib *.png *.gif *.pbm *.pgm *.ppm *.jpg *.jpeg *.svg");
    auto* path = qobject_cast<QLineEdit*>(FileTable->cellWidget(row, 2));
    dialog.fileName = path->text();
    if (!DialogSeam::current().execute(dialog, this))
        return;
    path->setText(dialog.fileName);
    emit changed();
}

}  // namespace tessoval
