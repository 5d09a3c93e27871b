// What the picture readers decode into, row by row: the picture as the desktop program shows it (reduced where it
// is very large), or only its one-bit ink at a given ink rule (what the converter keeps). No reader holds the
// picture at a wider depth than this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/Picture.h"
#include "pictures/Pixels.h"

namespace tessoval {

class PictureCanvas {
public:
    // Indexed and Grey: one byte a pixel (an index into the palette, a grey level); Rgb and Argb: one Argb a
    // pixel (Argb with straight alpha).
    enum class Format { Indexed, Grey, Rgb, Argb };

    // The most pixels the desktop program shows at full size; a larger picture is shown reduced.
    static constexpr std::uint64_t kMaxShownPixels = std::uint64_t{1} << 28;

    // With an ink rule, only the ink at that rule is kept; without, the picture as shown.
    explicit PictureCanvas(std::optional<InkRule> inkOnly = std::nullopt) : inkOnly_(inkOnly) {}
    // Before begin(), without an ink rule: only the grey is kept (PictureLoad::greyOnly), transparency laid over
    // black where `overBlack`, else over white.
    void keepGreyOnly(bool overBlack) { greyOnly_ = overBlack; }
    // With keepGreyOnly, before begin(): the grey rows go to `receiver` as they are put, top to bottom, and none is
    // kept; a put that is not the next whole row throws GreyRowsOutOfOrder.
    void sendGreyRows(GreyRowReceiver* receiver) { receiver_ = receiver; }
    struct GreyRowsOutOfOrder {};

    // Called once, before any pixel: the size (each side 1..32767, else PictureError), the pixels' format, and
    // for Indexed the colour table (indices past it are white) and how many indices the pixels can hold (2 for
    // one bit a pixel): a picture whose possible indices give at most two colours is kept at one bit a pixel.
    void begin(int width, int height, Format format, const std::vector<Argb>& palette = {}, int indices = 256);
    // `count` pixels in the begin() format, the first at column x, row y, each next one a step (dx, dy) on.
    // Every position must be inside the picture.
    void put(int x, int y, int dx, int dy, int count, const void* pixels);
    void putRow(int y, const void* pixels) { put(0, y, 1, 0, width_, pixels); }
    // A row of Indexed pixels of one bit each (indices 0 and 1), packed from the most significant bit.
    void putBitRow(int y, const unsigned char* bits);

    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }

    // The picture made; the canvas is left empty.
    Picture finish();

private:
    bool inkOf(const void* pixels, int i) const;
    void putShown(PixelBuffer& image, int x, int y, int dx, int dy, int count, const void* pixels, int step);

    std::optional<InkRule> inkOnly_;
    std::optional<bool> greyOnly_;  // the grey alone kept, laid over black where true
    GreyRowReceiver* receiver_ = nullptr;
    int nextRow_ = 0;                  // the next row the receiver is given
    std::vector<std::uint8_t> greyRow_;  // the row it is given
    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::Indexed;
    std::vector<Argb> palette_;      // 256 entries for Indexed, past the file's table white
    std::uint8_t monoSlot_[256] = {};  // Indexed shown as one bit a pixel: each index's bit
    bool mono_ = false;
    bool inkIndex_[256] = {};        // Indexed and Grey: which values are ink at the rule kept
    InkRule rule_;                   // the rule of ink_
    PixelBuffer shown_;                 // what the desktop shows: full size, or reduced by reduction_
    int reduction_ = 1;
    PixelBuffer ink_;                 // one bit a pixel, 1 ink (where only the ink is kept, or the shown is reduced)
};

}  // namespace tessoval
