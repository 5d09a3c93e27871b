// SVG and icons read by Qt, installed as the pictures' reader of drawn kinds when the program starts.
#include "pictures/drawn/DrawnKinds.h"

#include <QImageReader>
#include <QIODevice>
#include <QSize>

#include "io/InOutError.h"
#include "pictures/BitmapReader.h"
#include "pictures/drawn/Images.h"

namespace tessoval {
namespace {

// What Qt's readers may allocate where a header does not give the size beforehand, in MiB.
constexpr int kUnknownSizeLimitMiB = 256;

const char* const kInvalidBitmap = "Bitmap image is not valid";

// A picture file's bytes, read where they lie, as a device for Qt's image reader.
class ByteSourceDevice final : public QIODevice {
public:
    // Unbuffered, so that pos() is where the next read starts.
    explicit ByteSourceDevice(const ByteSource& source) : source_(source)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(source_.size()); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        try {
            return static_cast<qint64>(
                source_.read(static_cast<std::uint64_t>(pos()), data, static_cast<std::size_t>(maxSize)));
        } catch (const std::exception&) {
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const ByteSource& source_;
};

// Icons through Qt's reader, the size judged from the header first.
QImage DecodeIcon(QIODevice& device, const char* format)
{
    QImageReader reader(&device, format);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > Picture::kMaxSide || size.height() > Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    reader.setAllocationLimit(kUnknownSizeLimitMiB);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw PictureError(kInvalidBitmap);
    return image;
}

class QtReader final : public DrawnKindReader {
public:
    Picture read(DrawnKind kind, const ByteSource& bytes, const std::string& extension, const PictureLoad& how,
                 std::optional<InkRule> inkOnly, const std::string& folder) const override
    {
        if (kind == DrawnKind::Icon) {
            ByteSourceDevice device(bytes);
            return PictureFromImage(DecodeIcon(device, extension.c_str()), Picture::Kind::Icon);
        }
        PictureCanvas canvas(inkOnly);
        ReadSvg(bytes, canvas, how.pitchNm, folder, how.widthNm);
        return canvas.finish();
    }
};

// Installed before main runs, in every program this target is linked into whole.
[[maybe_unused]] const bool kInstalled = (Picture::useDrawnKindReader(&QtDrawnKinds()), true);

}  // namespace

const DrawnKindReader& QtDrawnKinds()
{
    static const QtReader reader;
    return reader;
}

}  // namespace tessoval
