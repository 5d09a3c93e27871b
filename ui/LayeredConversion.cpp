// The 图层 row's artworks read and saved.
#include "ui/LayeredConversion.h"

#include <QFileInfo>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/GerberSetFiles.h"
#include "engine/LayeredBoard.h"
#include "formats/Formats.h"
#include "io/TextFile.h"
#include "formats/GerberSet.h"
#include "io/FileSystem.h"
#include "pictures/Artwork.h"
#include "pictures/drawn/SvgLayers.h"
#include "ui/LayersRow.h"
#include "ui/Pcb1.h"

namespace tessoval {

LayerChoice Layers;

std::vector<ColourItem> ColourKeyFor(const Picture& picture, const LayerChoice& choice, LayerCode layer)
{
    return ColourTableFor(CommonColours(picture), choice.colours, layer);
}

std::optional<std::vector<std::string>> SvgLabelsOf(const QString& fileName)
{
    if (!fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive))
        return std::nullopt;
    std::ifstream file(ToPath(fileName), std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    try {
        return SvgLayerLabels(text.str());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

[[noreturn]] void Fail(const ArtworkFailure& failure)
{
    throw std::runtime_error(failure.where.empty() ? failure.text : failure.where + ": " + failure.text);
}

}  // namespace

LayeredInk LayeredArtworkOf(const TPcb1& window, const Picture& picture, std::vector<std::string>& notes)
{
    ArtworkReading reading;
    reading.artwork = Artwork;
    // Drawn pictures are drawn one pixel a track width, as the picture shown is.
    reading.pitchNm = std::int64_t{std::max<LineWidth>(1, Conversion.width)} * 25400;
    if (window.svgDrawn && window.svgDrawn->hundredths > 0)
        reading.svgWidthNm = std::int64_t{window.svgDrawn->hundredths} * 10'000;
    try {
        switch (Layers.way) {
        case LayerWay::Colours:
            return InkByColours(picture, ColourKeyFor(picture, Layers, Conversion.layer));
        case LayerWay::SvgLayers: {
            const std::string path = ToPath(window.OpenDialog1.fileName);
            if (!window.svgDrawn)
                throw ArtworkFailure{path, "Inkscape layers are read from an SVG picture"};
            const SvgLayerDrawing drawing{SvgLayerLabels, DrawSvgLayer};
            return ReadSvgLayers(path, reading, drawing, notes);
        }
        case LayerWay::Files: {
            LayeredArt art;
            art.pictures = Layers.files;
            if (art.pictures.empty())
                throw ArtworkFailure{"", "Choose a picture for a layer at least"};
            return ReadArtPictures(art, reading);
        }
        case LayerWay::Single: break;
        }
    } catch (const ArtworkFailure& failure) {
        Fail(failure);
    }
    return InkOfPicture(picture, InkRule(Artwork), Conversion.layer);
}

BoardRequest LayeredRequest(BoardRequest request, const BoardChoices& choices)
{
    request.mask = choices.mask && InfoOf(request.format).mask != HeldIn::Nowhere;
    request.curves.art = false;
    request.pads.reset();
    request.net.reset();
    return request;
}

bool WritesGerberSet(const BoardRequest& request, std::size_t planes)
{
    const FormatInfo& format = InfoOf(request.format);
    return (format.mask == HeldIn::Set && request.mask) || (format.layers == HeldIn::Set && planes > 1);
}

QString ReplaceSetQuestion(const QStringList& existing)
{
    QString text = QString::fromUtf8("以下文件已经存在，覆盖吗?");
    for (const QString& name : existing)
        text += QLatin1Char('\n') + name;
    return text;
}

std::optional<SavedSet> SaveGerberSet(TPcb1& window, LayeredInk& ink, const BoardRequest& request,
                                      const std::string& name, const std::vector<std::string>& pictures)
{
    const LayeredSet set = PrepareLayeredSet(ink, request);
    const GerberSetNames names = NamesOfGerberSet(name, set);
    QStringList existing;
    for (const std::string& file : names.files) {
        RefuseNotRegular(file);
        for (const std::string& picture : pictures)
            RefuseOverwritingPicture(picture, file);
        if (EntryExists(file))
            existing << QFileInfo(FromPath(file)).fileName();
    }
    if (!existing.isEmpty() &&
        DialogSeam::current().warningYesNo(ReplaceSetQuestion(existing), &window) == ModalResult::No)
        return std::nullopt;
    window.Gauge1->show();
    TGauge* gauge = window.Gauge1;
    BoardRequest writing = request;
    writing.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::size_t failing = 0;
    try {
        WriteGerberSetFiles(ink, set, writing, names, !existing.isEmpty(),
                            GerberJobDate(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr)),
                            [gauge](int percent) { gauge->setProgress(percent); }, failing);
    } catch (...) {
        window.Gauge1->hide();
        throw;
    }
    window.Gauge1->hide();
    SavedSet saved;
    saved.files = names.files;
    for (const std::string& file : names.files)
        saved.bytes += static_cast<std::uint64_t>(FileSizeOf(file));
    return saved;
}

namespace {

// Top or bottom copper with 阻焊开窗 as Gerber: copper and mask files.
bool GerberMask(const BoardRequest& request)
{
    return InfoOf(request.format).mask == HeldIn::Set && Choices.mask &&
           (request.settings.layer == 1 || request.settings.layer == 6);
}

// What the planes were last read from, and they.
struct ReadLayers {
    LayerChoice layers;
    std::uint64_t picture = 0;
    ArtworkOptions artwork;
    LineWidth width = 0;
    LayerCode layer = 0;
    std::optional<SvgDrawing> svg;
    QString fileName;
    bool operator==(const ReadLayers&) const = default;
};

}  // namespace

std::optional<PreviewedLayers> LayersToPreview(const TPcb1& window, const Picture& picture, BoardRequest request)
{
    if (Layers.way == LayerWay::Single && !GerberMask(request))
        return std::nullopt;
    static ReadLayers read;
    static std::shared_ptr<const LayeredInk> planes;
    const ReadLayers now{Layers, picture.image().key(), Artwork, Conversion.width, Conversion.layer, window.svgDrawn,
                         window.OpenDialog1.fileName};
    if (!planes || !(now == read)) {
        planes.reset();
        read = now;
        try {
            std::vector<std::string> notes;
            planes = std::make_shared<const LayeredInk>(LayeredArtworkOf(window, picture, notes));
        } catch (const std::exception&) {
            return std::nullopt;  // said by Convert, with the converter's text
        }
    }
    if (!planes)
        return std::nullopt;
    if (Layers.way == LayerWay::Single)
        request.mask = true;
    else
        request = LayeredRequest(std::move(request), Choices);
    return PreviewedLayers{planes, std::move(request)};
}

bool ConvertLayered(TPcb1& window, const Picture& picture, BoardRequest request, const std::string& name)
{
    const bool gerberMask = GerberMask(request);
    if (Layers.way == LayerWay::Single && !gerberMask)
        return false;
    std::vector<std::string> notes;
    LayeredInk ink;
    std::vector<std::string> pictures{ToPath(window.OpenDialog1.fileName)};
    if (Layers.way == LayerWay::Single) {
        ink = InkOfPicture(picture, InkRule(request.artwork), request.settings.layer);
        request.mask = true;
    } else {
        ink = LayeredArtworkOf(window, picture, notes);
        request = LayeredRequest(std::move(request), Choices);
        if (Layers.way == LayerWay::Files)
            for (const auto& item : Layers.files)
                pictures.push_back(item.second);
    }
    if (WritesGerberSet(request, ink.planes().size())) {
        const std::optional<SavedSet> saved = SaveGerberSet(window, ink, request, name, pictures);
        if (!saved)
            return true;
        Statistics.files = SaturatingAdd(Statistics.files, static_cast<long long>(saved->files.size()));
        Statistics.bytes = SaturatingAdd(Statistics.bytes, static_cast<long long>(saved->bytes));
        window.showSaved(QFileInfo(FromPath(saved->files.back())).fileName(), saved->bytes);
        return true;
    }
    // One file of every layer: what it cannot hold is refused before an existing file is touched.
    std::vector<LayerCode> codes;
    for (const LayeredInk::Plane& plane : ink.planes())
        codes.push_back(plane.layer);
    CheckLayeredRequest(codes, request);
    if (!request.crop)
        CheckBoardRequest(ink.width(), ink.height(), request);
    for (const std::string& other : pictures)
        RefuseOverwritingPicture(other, name);
    if (FileExists(name)) {
        const QString question =
            QString::fromUtf8("文件 \"") + FromPath(name) + QString::fromUtf8("\" 已经存在，覆盖吗?");
        if (DialogSeam::current().warningYesNo(question, &window) == ModalResult::No)
            return true;
    }
    TextFile file = TextFile::createOrTruncate(name);
    window.Gauge1->show();
    TGauge* gauge = window.Gauge1;
    request.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    WriteLayeredBoard(ink, request, file, [gauge](int percent) { gauge->setProgress(percent); });
    window.Gauge1->hide();
    file.close();
    const auto bytes = FileSizeOf(name);
    Statistics.files = SaturatingAdd(Statistics.files, 1);
    Statistics.bytes = SaturatingAdd(Statistics.bytes, bytes);
    window.showSaved(QFileInfo(FromPath(name)).fileName(), static_cast<std::uint64_t>(bytes));
    return true;
}

}  // namespace tessoval
