// SVG by Qt SVG, drawn a strip of rows at a time into a picture of the size the file gives.
#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "io/InOutError.h"
#include "pictures/Readers.h"
#include "pictures/drawn/DrawnKinds.h"

namespace tessoval {
namespace {

// Bytes of one strip drawn at a time.
constexpr std::int64_t kStripBytes = 16 << 20;

// A length of the root element in nm, where it has a unit that gives one (none means px, 96 an inch).
std::optional<double> LengthNm(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+]?[0-9]*\\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\\s*(mm|cm|in|pt|pc|px)?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    double nm = 25.4e6 / 96;
    if (unit == QLatin1String("mm"))
        nm = 1e6;
    else if (unit == QLatin1String("cm"))
        nm = 1e7;
    else if (unit == QLatin1String("in"))
        nm = 25.4e6;
    else if (unit == QLatin1String("pt"))
        nm = 25.4e6 / 72;
    else if (unit == QLatin1String("pc"))
        nm = 25.4e6 / 6;
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value * nm;
}

// Qt draws text only with a GUI application; a program without one (the converter) gets one on the offscreen
// platform, unless QT_QPA_PLATFORM names another.
void NeedGuiApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "tessoval";
    static char* argv[] = {name, nullptr};
    // Ended with the program, as an application the program made itself would be.
    static const std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(argc, argv);
}

// The largest SVG file read, and the largest image file it names.
constexpr std::int64_t kLargestFile = 16 << 20;
constexpr std::int64_t kLargestImageFile = 8 << 20;
// What Qt SVG holds of a document while it draws, as measured: about 400 bytes an element, 11 times the text
// (path data held as points, and as it is drawn) but three times the text of an image's data: URI, an image
// decoded four bytes a pixel, and an image file four times (put into the document as a data: URI). With the
// strip drawn into, at most 64 MiB.
constexpr std::int64_t kElementBytes = 400;
constexpr std::int64_t kTextFactor = 11;
constexpr std::int64_t kImageTextFactor = 3;
constexpr std::int64_t kImageFileFactor = 4;
constexpr std::int64_t kDocumentMemory = (64 << 20) - kStripBytes;
const char* const kNeedsTooMuch = "SVG image needs more memory than 64 MiB to draw";

PictureError ImageError(const QString& reference, const std::string& what)
{
    return PictureError("SVG image '" + reference.toStdString() + "' " + what);
}

// The bytes of the image file a reference names, read only from a regular file (a FIFO or device is never opened
// for long, never waited on), relative references from the SVG's folder. Qt SVG itself would read the name
// from the working folder, and wait on a FIFO for ever.
QByteArray ImageFile(const QString& reference, const std::string& folder)
{
    const QUrl url(reference);
    QString path = reference;
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        path = url.toLocalFile();
    else if (url.scheme().size() > 1)
        throw ImageError(reference, "is not a file");
    std::string name = path.toStdString();
    if (!name.empty() && name.front() != '/' && !folder.empty())
        name = folder + "/" + name;
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw ImageError(reference, "cannot be read: " + StandardIoText(errno));
    struct stat info {};
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || info.st_size > kLargestImageFile) {
        ::close(fd);
        throw ImageError(reference, regular ? "is larger than 8 MiB" : "is not a regular file");
    }
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t part = ::read(fd, bytes.data() + got, static_cast<std::size_t>(bytes.size() - got));
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0) {
            const int error = part < 0 ? errno : 0;
            ::close(fd);
            throw ImageError(reference, "cannot be read: " + (error != 0 ? StandardIoText(error)
                                                                          : std::string("Read beyond end of file")));
        }
        got += part;
    }
    ::close(fd);
    return bytes;
}

// The memory an image takes decoded (four bytes a pixel), as its header tells; 0 where it tells nothing.
std::int64_t DecodedBytes(const QByteArray& image)
{
    QBuffer buffer;
    buffer.setData(image);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = QImageReader(&buffer).size();
    return size.isValid() ? 4 * std::int64_t{size.width()} * size.height() : 0;
}

// The document with every image Qt SVG would read from a file (an <image>'s xlink:href that is no "data" URI)
// read here instead and put in as a data: URI; the images' decoded sizes together within a bound, and the
// document's elements within what Qt SVG may hold of it. The document comes back as it was where it names no
// file.
QByteArray WithImagesRead(const QByteArray& bytes, const std::string& folder)
{
    std::vector<std::optional<QByteArray>> files;  // each <image> in turn: the file's bytes, where it names one
    std::int64_t elements = 0;
    std::int64_t imageText = 0;    // of data: URIs
    std::int64_t imageMemory = 0;  // decoded, and the files as data: URIs
    bool anyFile = false;
    // All but the text of the document that is no image's data.
    const auto memory = [&] { return elements * kElementBytes + kImageTextFactor * imageText + imageMemory; };
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        ++elements;
        if (memory() + kImageTextFactor * bytes.size() > kDocumentMemory)
            throw PictureError(kNeedsTooMuch);
        if (xml.name() != QLatin1String("image"))
            continue;
        const QString href = xml.attributes().value(QLatin1String("xlink:href")).toString();
        const QString reference = href.trimmed();
        QByteArray image;
        std::optional<QByteArray> file;
        if (href.startsWith(QLatin1String("data"))) {
            // As Qt SVG reads it: what follows the last "base64,".
            const qsizetype at = reference.lastIndexOf(QLatin1String("base64,"));
            if (at >= 0)
                image = QByteArray::fromBase64(reference.mid(at + 7).toLatin1());
            imageText += href.size();
        } else if (!reference.isEmpty()) {
            image = ImageFile(reference, folder);
            imageMemory += kImageFileFactor * image.size();
            file = image;
            anyFile = true;
        }
        imageMemory += DecodedBytes(image);
        if (memory() > kDocumentMemory)
            throw ImageError(reference, "takes the SVG past 64 MiB of memory to draw");
        files.push_back(std::move(file));
    }
    if (memory() + kTextFactor * (bytes.size() - imageText) > kDocumentMemory)
        throw PictureError(kNeedsTooMuch);
    if (!anyFile)
        return bytes;
    QByteArray rewritten;
    QXmlStreamReader again(bytes);
    QXmlStreamWriter writer(&rewritten);
    std::size_t index = 0;
    while (!again.atEnd()) {
        if (again.readNext() == QXmlStreamReader::StartElement && again.name() == QLatin1String("image") &&
            files.at(index++)) {
            writer.writeStartElement(again.namespaceUri().toString(), again.name().toString());
            for (const QXmlStreamNamespaceDeclaration& declaration : again.namespaceDeclarations())
                writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            for (const QXmlStreamAttribute& attribute : again.attributes()) {
                if (attribute.qualifiedName() == QLatin1String("xlink:href"))
                    writer.writeAttribute(attribute.namespaceUri().toString(), attribute.name().toString(),
                                          QStringLiteral("data:;base64,") +
                                              QString::fromLatin1(files[index - 1]->toBase64()));
                else
                    writer.writeAttribute(attribute);
            }
        } else if (again.tokenType() != QXmlStreamReader::Invalid) {
            writer.writeCurrentToken(again);
        }
    }
    return rewritten;
}

}  // namespace

void ReadSvg(const ByteSource& file, PictureCanvas& canvas, std::int64_t pitchNm, const std::string& folder,
             std::optional<std::int64_t> drawnWidthNm, bool coverage)
{
    // Qt SVG holds several times the file while it draws: one too large is refused before it is read.
    if (file.size() > static_cast<std::uint64_t>(kLargestFile))
        throw PictureError(kNeedsTooMuch);
    QByteArray bytes(static_cast<qsizetype>(file.size()), Qt::Uninitialized);
    if (file.read(0, bytes.data(), static_cast<std::size_t>(bytes.size())) != static_cast<std::size_t>(bytes.size()))
        throw InOutError::readBeyondEndOfFile();

    // The root element's own size, read before Qt draws anything.
    QXmlStreamReader xml(bytes);
    std::optional<double> widthNm;
    std::optional<double> heightNm;
    bool root = false;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            root = xml.name() == QLatin1String("svg");
            if (root) {
                widthNm = LengthNm(xml.attributes().value(QLatin1String("width")).toString());
                heightNm = LengthNm(xml.attributes().value(QLatin1String("height")).toString());
            }
            break;
        }
    }
    if (!root || xml.hasError())
        throw NotValid("SVG");
    bytes = WithImagesRead(bytes, folder);
    NeedGuiApplication();
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid()) {
        // Qt SVG refuses a side beyond what it draws: said as the size it is.
        for (const std::optional<double>& side : {widthNm, heightNm})
            if (side && !(*side / static_cast<double>(pitchNm) < Picture::kMaxSide + 0.5))
                throw PictureError("Picture is larger than 32767 x 32767 pixels");
        throw NotValid("SVG");
    }
    const QRectF box = renderer.viewBoxF();
    double width = 0;
    double height = 0;
    if (widthNm && heightNm) {
        width = *widthNm / static_cast<double>(pitchNm);
        height = *heightNm / static_cast<double>(pitchNm);
    } else if (box.width() > 0 && box.height() > 0) {
        width = box.width();
        height = box.height();
        // One side given: the other follows the view box.
        if (widthNm) {
            width = *widthNm / static_cast<double>(pitchNm);
            height = width * box.height() / box.width();
        } else if (heightNm) {
            height = *heightNm / static_cast<double>(pitchNm);
            width = height * box.width() / box.height();
        }
    } else {
        width = renderer.defaultSize().width();
        height = renderer.defaultSize().height();
    }
    // Scaled to a width of its own: the height keeps the drawing's proportions.
    if (drawnWidthNm && width > 0 && height > 0) {
        const double scaled = static_cast<double>(*drawnWidthNm) / static_cast<double>(pitchNm);
        height = height * scaled / width;
        width = scaled;
    }
    if (!(width < Picture::kMaxSide + 0.5) || !(height < Picture::kMaxSide + 0.5))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    const int w = std::max(1, static_cast<int>(std::lround(width)));
    const int h = std::max(1, static_cast<int>(std::lround(height)));
    canvas.begin(w, h, PictureCanvas::Format::Argb);
    const int stripRows = static_cast<int>(std::max<std::int64_t>(1, kStripBytes / (4 * static_cast<std::int64_t>(w))));
    QImage strip(w, std::min(stripRows, h), QImage::Format_ARGB32_Premultiplied);
    if (strip.isNull())
        throw PictureError("Picture is too large to load");
    std::vector<QRgb> row(static_cast<std::size_t>(w));
    for (int top = 0; top < h; top += stripRows) {
        strip.fill(Qt::transparent);
        {
            QPainter painter(&strip);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(0, -top);
            renderer.render(&painter, QRectF(0, 0, w, h));
        }
        const int rows = std::min(stripRows, h - top);
        for (int r = 0; r < rows; ++r) {
            const auto* pixels = reinterpret_cast<const QRgb*>(strip.constScanLine(r));
            for (int x = 0; x < w; ++x)
                row[static_cast<std::size_t>(x)] = coverage ? pixels[x] & 0xFF000000u : qUnpremultiply(pixels[x]);
            canvas.putRow(top + r, row.data());
        }
    }
}

}  // namespace tessoval
