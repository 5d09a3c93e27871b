// The top-level layers found with Qt's XML reader; a layer is hidden by wrapping its content in a group that is
// not displayed, so its own attributes stay as the artist wrote them.
#include "pictures/drawn/SvgLayers.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>

#include "pictures/Readers.h"
#include "pictures/drawn/DrawnKinds.h"

namespace tessoval {
namespace {

constexpr const char* kInkscape = "http://www.inkscape.org/namespaces/inkscape";

struct LayerPlace {
    QString label;
    qsizetype contentStart = 0;  // just after the start tag
    qsizetype contentEnd = 0;    // at the end tag's '<'; equal to the start for an empty element
};

std::vector<LayerPlace> TopLevelLayers(const QString& text)
{
    QXmlStreamReader xml(text);
    std::vector<LayerPlace> layers;
    int depth = 0;
    bool inLayer = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QXmlStreamAttributes attributes = xml.attributes();
            if (depth == 2 && xml.name() == QLatin1String("g") &&
                attributes.value(QLatin1String(kInkscape), QLatin1String("groupmode")) == QLatin1String("layer")) {
                LayerPlace place;
                place.label = attributes.value(QLatin1String(kInkscape), QLatin1String("label")).toString();
                place.contentStart = static_cast<qsizetype>(xml.characterOffset());
                layers.push_back(place);
                inLayer = true;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && inLayer) {
                LayerPlace& place = layers.back();
                const auto end = static_cast<qsizetype>(xml.characterOffset());
                place.contentEnd = end == place.contentStart ? end : text.lastIndexOf(QLatin1Char('<'), end - 1);
                inLayer = false;
            }
            --depth;
        }
    }
    if (xml.hasError())
        throw NotValid("SVG");
    return layers;
}

}  // namespace

std::vector<std::string> SvgLayerLabels(const std::string& document)
{
    std::vector<std::string> labels;
    for (const LayerPlace& place : TopLevelLayers(QString::fromUtf8(document.data(), static_cast<qsizetype>(document.size()))))
        labels.push_back(place.label.toStdString());
    return labels;
}

Picture DrawSvgLayer(const std::string& document, const std::string& folder, int index, const PictureLoad& how,
                     InkRule rule)
{
    QString text = QString::fromUtf8(document.data(), static_cast<qsizetype>(document.size()));
    const std::vector<LayerPlace> layers = TopLevelLayers(text);
    // From the last layer back, so the places found stay where they are.
    for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i) {
        const LayerPlace& place = layers[static_cast<std::size_t>(i)];
        if (place.contentEnd <= place.contentStart)
            continue;
        if (i == index) {
            // A layer the artist hid while drawing is still the layer asked for: its own start tag shows it.
            const qsizetype tagStart = text.lastIndexOf(QLatin1Char('<'), place.contentStart - 1);
            QString tag = text.mid(tagStart, place.contentStart - tagStart);
            static const QRegularExpression hiddenStyle(QStringLiteral("display\\s*:\\s*none"));
            static const QRegularExpression hiddenAttribute(QStringLiteral("display\\s*=\\s*([\"'])none\\1"));
            tag.replace(hiddenStyle, QStringLiteral("display:inline"));
            tag.replace(hiddenAttribute, QStringLiteral("display=\\1inline\\1"));
            text.replace(tagStart, place.contentStart - tagStart, tag);
            continue;
        }
        text.insert(place.contentEnd, QLatin1String("</g>"));
        text.insert(place.contentStart, QLatin1String("<g style=\"display:none\">"));
    }
    PictureCanvas canvas(InkRule(rule.threshold, false));
    const QByteArray drawn = text.toUtf8();
    ReadSvg(MemoryBytes(drawn.constData(), static_cast<std::size_t>(drawn.size())), canvas, how.pitchNm, folder,
            how.widthNm, true);
    return canvas.finish();
}

}  // namespace tessoval
