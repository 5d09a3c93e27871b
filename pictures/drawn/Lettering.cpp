// Lettering drawn with Qt's text layout on a one-bit canvas, then cut to its ink box.
#include "pictures/drawn/Lettering.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace tessoval {
namespace {

// The largest side a board file can describe.
constexpr int kMaxSide = 32767;
const char* const kTooLarge = "Lettering is larger than 32767 x 32767 pixels: choose a smaller height";

std::string Quoted(const QString& text)
{
    std::string quoted(1, '\'');
    quoted += text.toStdString();
    quoted += '\'';
    return quoted;
}

QString CodePointName(char32_t codePoint)
{
    return QStringLiteral("U+") + QString::number(codePoint, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

std::uint32_t BigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | (at + i >= 0 && at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    return value;
}

// A face of a font file as a font file of its own: the file itself, or for a collection ('ttcf') the face's
// tables copied out behind a table directory of their own. Nothing where the collection has no such face.
QByteArray FaceData(const QByteArray& file, int face)
{
    if (!file.startsWith("ttcf"))
        return face == 0 ? file : QByteArray();
    if (face < 0 || static_cast<std::uint32_t>(face) >= BigEndian(file, 8, 4))
        return {};
    const qsizetype start = BigEndian(file, 12 + 4 * face, 4);
    const int tables = static_cast<int>(BigEndian(file, start + 4, 2));
    QByteArray font = file.mid(start, 12 + 16 * tables);
    if (font.size() != 12 + 16 * tables)
        return {};
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * i;
        const QByteArray data = file.mid(BigEndian(font, record + 8, 4), BigEndian(font, record + 12, 4));
        const std::uint32_t at = static_cast<std::uint32_t>(font.size());
        for (int k = 0; k < 4; ++k)
            font[record + 8 + k] = static_cast<char>(at >> (24 - 8 * k));
        font += data;
        font += QByteArray((4 - font.size() % 4) % 4, '\0');
    }
    return font;
}

// The font lettering is drawn in. A font file's own face is drawn by its family where the font database gives
// that very face for it; where an installed font of the same family and style would be drawn instead, the
// file's face is drawn alone (without fallback fonts).
struct Face {
    QFont font;
    std::optional<QRawFont> own;
    std::string file;  // the font file as given, for messages
};

// The face of a font file, the file registered with the font database once per run.
Face FaceOfFile(const std::string& text, int pixelSize)
{
    const FontFile file = ParseFontFile(text);
    const QString path = QString::fromStdString(file.path);
    const QFileInfo info(path);
    if (!info.exists())
        throw LetteringError("Font file " + Quoted(path) + " not found");
    if (!info.isFile() || !info.isReadable())
        throw LetteringError("Font file " + Quoted(path) + " cannot be read");
    static QHash<QString, int> registered;
    const QString key = info.canonicalFilePath();
    auto found = registered.constFind(key);
    if (found == registered.cend())
        found = registered.insert(key, QFontDatabase::addApplicationFont(key));
    const QStringList families = *found < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(*found);
    if (families.isEmpty())
        throw LetteringError("Font file " + Quoted(path) + " holds no font");
    if (file.face >= families.size())
        throw LetteringError("Font file " + Quoted(path) + " has no face " + std::to_string(file.face) + " (it holds " +
                             std::to_string(families.size()) + ", from 0)");
    Face face{QFont(families[file.face]), std::nullopt, file.path};
    QFile bytes(key);
    const QByteArray data = bytes.open(QIODevice::ReadOnly) ? FaceData(bytes.readAll(), file.face) : QByteArray();
    QRawFont own(data, pixelSize, QFont::PreferFullHinting);
    if (own.isValid()) {
        face.font.setStyleName(own.styleName());
        face.font.setWeight(static_cast<QFont::Weight>(own.weight()));
        face.font.setStyle(own.style());
        face.font.setPixelSize(pixelSize);
        const QRawFont given = QRawFont::fromFont(face.font);
        // The head table holds the font's checksum and dates: one that differs is another font.
        if (given.fontTable("head") != own.fontTable("head") || given.fontTable("name") != own.fontTable("name"))
            face.own = own;
    }
    return face;
}

Face ChosenFace(const LetteringRequest& request, int pixelSize)
{
    Face face;
    if (!request.fontFile.empty()) {
        face = FaceOfFile(request.fontFile, pixelSize);
    } else if (!request.family.isEmpty()) {
        if (!QFontDatabase::hasFamily(request.family))
            throw LetteringError("Font " + Quoted(request.family) + " is not installed");
        face.font = QFont(request.family);
    } else {
        const QString family = DefaultLetteringFamily();
        if (family.isEmpty())
            throw LetteringError("None of the fonts lettering is drawn in by default is installed (" +
                                 DefaultLetteringFamilies().join(QStringLiteral(", ")).toStdString() +
                                 "): choose one");
        face.font = QFont(family);
    }
    face.font.setPixelSize(pixelSize);
    face.font.setStyleStrategy(QFont::NoAntialias);
    face.font.setHintingPreference(QFont::PreferFullHinting);
    return face;
}

QStringList SplitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

std::unique_ptr<QTextLayout> LayOutLine(const QString& text, const Face& face, qreal top)
{
    auto layout = std::make_unique<QTextLayout>(text, face.font);
    if (face.own)
        layout->setRawFont(*face.own);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e9);
        line.setPosition(QPointF(0, top));
    }
    layout->endLayout();
    return layout;
}

bool DrawsMissingGlyph(const QTextLayout& layout)
{
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return true;
    return false;
}

// The character of a line that no font draws, looked for one by one once the line as a whole drew a missing glyph.
std::optional<char32_t> CharacterNoFontDraws(const QString& line, const Face& face)
{
    for (const char32_t codePoint : line.toUcs4())
        if (DrawsMissingGlyph(*LayOutLine(QString::fromUcs4(&codePoint, 1), face, 0)))
            return codePoint;
    return std::nullopt;
}

struct InkBox {
    int left = 0;
    int top = 0;
    int right = -1;  // inclusive; right < left: no ink
    int bottom = -1;
    bool empty() const { return right < left; }
};

QImage OneBitImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    if (image.isNull())
        throw LetteringError(kTooLarge);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    return image;
}

// The lines painted into a canvas `width` x `height` whose pixel (0, 0) lies at (left, top) of the lines, a strip
// of rows at a time, in grey, a byte a pixel: the canvas is never held whole. Qt's painter may fill the spans of
// one drawing on several threads, which is safe where each pixel has a byte of its own, but where eight pixels
// share one (a one-bit image) two threads setting neighbours can lose one's ink, so the same text would not give
// the same picture every time. Strips start at whole multiples of their height, so a strip painted again is the
// same; the one painted last is kept.
class StripPainter {
public:
    StripPainter(const std::vector<std::unique_ptr<QTextLayout>>& layouts, int left, int top, int width, int height)
        : layouts_(layouts), left_(left), top_(top), height_(height)
    {
        const std::int64_t stripBytes = std::int64_t{16} << 20;
        rows_ = static_cast<int>(std::clamp<std::int64_t>(stripBytes / width, 1, height));
        strip_ = QImage(width, rows_, QImage::Format_Grayscale8);
        if (strip_.isNull())
            throw LetteringError(kTooLarge);
    }
    int rows() const { return rows_; }
    // The strip from canvas row `first` (a multiple of rows()); its rows past the canvas's last are background.
    const QImage& strip(int first)
    {
        if (first == painted_)
            return strip_;
        strip_.fill(255);
        QPainter painter(&strip_);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(QColor(0, 0, 0));
        for (const auto& layout : layouts_)
            layout->draw(&painter, QPointF(-left_, -top_ - first));
        painted_ = first;
        return strip_;
    }
    // The strip's rows that lie in the canvas.
    int rowsFrom(int first) const { return std::min(rows_, height_ - first); }

private:
    const std::vector<std::unique_ptr<QTextLayout>>& layouts_;
    int left_;
    int top_;
    int height_;
    int rows_ = 1;
    int painted_ = -1;
    QImage strip_;
};

// A grey pixel darker than middle grey is ink.
bool IsInk(uchar grey)
{
    return grey < 128;
}

// The ink box of the whole canvas, a strip at a time.
InkBox FindInk(StripPainter& painter, int width, int height)
{
    InkBox box{width, height, -1, -1};
    for (int first = 0; first < height; first += painter.rows()) {
        const QImage& strip = painter.strip(first);
        for (int row = 0; row < painter.rowsFrom(first); ++row) {
            const uchar* grey = strip.constScanLine(row);
            int leftmost = 0;
            while (leftmost < width && !IsInk(grey[leftmost]))
                ++leftmost;
            if (leftmost == width)
                continue;
            int rightmost = width - 1;
            while (!IsInk(grey[rightmost]))
                --rightmost;
            box.top = std::min(box.top, first + row);
            box.bottom = first + row;
            box.left = std::min(box.left, leftmost);
            box.right = std::max(box.right, rightmost);
        }
    }
    return box;
}

// The ink box grown by one background pixel each side, one bit a pixel, painted again strip by strip where the
// box lies.
QImage CutOut(StripPainter& painter, const InkBox& ink)
{
    const int width = ink.right - ink.left + 3;
    const int height = ink.bottom - ink.top + 3;
    if (width > kMaxSide || height > kMaxSide)
        throw LetteringError(kTooLarge);
    QImage picture = OneBitImage(width, height);
    for (int first = ink.top / painter.rows() * painter.rows(); first <= ink.bottom; first += painter.rows()) {
        const QImage& strip = painter.strip(first);
        const int from = std::max(ink.top, first);
        const int to = std::min(ink.bottom, first + painter.rowsFrom(first) - 1);
        for (int row = from; row <= to; ++row) {
            const uchar* grey = strip.constScanLine(row - first);
            uchar* bits = picture.scanLine(row - ink.top + 1);
            for (int x = ink.left; x <= ink.right; ++x)
                if (IsInk(grey[x])) {
                    const int column = x - ink.left + 1;
                    bits[column >> 3] = static_cast<uchar>(bits[column >> 3] | 0x80u >> (column & 7));
                }
        }
    }
    return picture;
}

}  // namespace

QStringList DefaultLetteringFamilies()
{
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")};
}

QString DefaultLetteringFamily()
{
    for (const QString& family : DefaultLetteringFamilies())
        if (QFontDatabase::hasFamily(family))
            return family;
    return {};
}

FontFile ParseFontFile(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() || colon == 0)
        return {text, 0};
    const std::string digits = text.substr(colon + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        digits.size() > 6)
        return {text, 0};
    return {text.substr(0, colon), std::stoi(digits)};
}

std::int64_t LetteringPixelSize(std::int64_t heightNm, std::int64_t pitchNm)
{
    if (pitchNm <= 0 || heightNm <= 0)
        return 0;
    return (heightNm + pitchNm / 2) / pitchNm;
}

QImage DrawLettering(const LetteringRequest& request)
{
    const std::int64_t pixelSize = LetteringPixelSize(request.heightNm, request.pitchNm);
    if (pixelSize < 1)
        throw LetteringError("Lettering of this height is less than a pixel high at this pitch");
    if (pixelSize > kMaxSide)
        throw LetteringError(kTooLarge);
    const Face face = ChosenFace(request, static_cast<int>(pixelSize));
    // As the font's metrics give it: ascent, descent and leading each rounded.
    const int spacing = face.own ? static_cast<int>(std::lround(face.own->ascent()) + std::lround(face.own->descent()) +
                                                    std::max(0L, std::lround(face.own->leading())))
                                 : QFontMetrics(face.font).lineSpacing();

    const QStringList lines = SplitLines(request.text);
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    QRectF estimate;  // the glyphs' boxes as the font gives them
    for (qsizetype i = 0; i < lines.size(); ++i) {
        layouts.push_back(LayOutLine(lines[i], face, static_cast<qreal>(spacing) * static_cast<qreal>(i)));
        const QTextLayout& layout = *layouts.back();
        if (DrawsMissingGlyph(layout)) {
            std::string drawer = "No font can";
            if (face.own)
                drawer = std::string("Font file ").append(Quoted(QString::fromStdString(face.file))).append(" cannot");
            if (const std::optional<char32_t> character = CharacterNoFontDraws(lines[i], face))
                throw LetteringError(drawer + " draw " + CodePointName(*character).toStdString());
            throw LetteringError(drawer + " draw the text of line " + std::to_string(i + 1));
        }
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size(); ++g) {
                const QRectF box = raw.boundingRect(glyphs[g]);
                if (!box.isEmpty())
                    estimate |= box.translated(positions[g]);
            }
        }
    }
    if (estimate.isEmpty())
        throw LetteringError("The text draws no ink");
    if (estimate.width() > kMaxSide || estimate.height() > kMaxSide)
        throw LetteringError(kTooLarge);

    // The canvas holds the estimate with a margin; ink that reaches its edge is drawn again with a wider one.
    for (std::int64_t margin = 2 + pixelSize / 8;; margin = margin * 4) {
        const int left = static_cast<int>(std::floor(estimate.left())) - static_cast<int>(margin);
        const int top = static_cast<int>(std::floor(estimate.top())) - static_cast<int>(margin);
        const std::int64_t width = static_cast<std::int64_t>(std::ceil(estimate.width())) + 2 * margin + 1;
        const std::int64_t height = static_cast<std::int64_t>(std::ceil(estimate.height())) + 2 * margin + 1;
        if (width > 2 * kMaxSide || height > 2 * kMaxSide)
            throw LetteringError(kTooLarge);
        StripPainter painter(layouts, left, top, static_cast<int>(width), static_cast<int>(height));
        const InkBox ink = FindInk(painter, static_cast<int>(width), static_cast<int>(height));
        if (ink.empty())
            throw LetteringError("The text draws no ink");
        const bool atEdge = ink.left == 0 || ink.top == 0 || ink.right == width - 1 || ink.bottom == height - 1;
        if (!atEdge || margin > pixelSize * 2)
            return CutOut(painter, ink);
    }
}

}  // namespace tessoval
