// Lettering: text drawn in a font at a pitch, as a one-bit picture for the engine. Glyphs are drawn hinted and
// without anti-aliasing, black on white, so the same text in the same font gives the same picture on every run.
// Drawing needs a QGuiApplication (the converter runs one on the offscreen platform).
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "pictures/drawn/Drawing.h"

namespace tessoval {

// Text that cannot be drawn: "Font 'X' is not installed", "No font can draw U+XXXX", ...
class LetteringError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fonts lettering is drawn in when none is chosen, in order of preference.
QStringList DefaultLetteringFamilies();
// The first of them that is installed; empty when none is.
QString DefaultLetteringFamily();

// A font file as given: FILE[:INDEX], where a last ':' followed by digits only gives the face in a collection.
struct FontFile {
    std::string path;
    int face = 0;
};
FontFile ParseFontFile(const std::string& text);

struct LetteringRequest {
    QString text;              // lines apart at '\n' ("\r\n" too), each drawn from the left
    QString family;            // the font; empty: the default font
    std::string fontFile;      // FILE[:INDEX]; when given, the font instead of the family
    std::int64_t heightNm = kDefaultLetteringHeightNm;  // the em square
    std::int64_t pitchNm = 25400;                        // the side of a pixel
};

// The font's size in pixels: round(height / pitch), 0 for a pitch that is not positive.
std::int64_t LetteringPixelSize(std::int64_t heightNm, std::int64_t pitchNm);

// The text's ink box plus one background pixel each side, one bit a pixel (QImage::Format_Mono; entry 0 white,
// entry 1 black ink). Lines are one font line spacing apart. Qt's font fallback supplies characters the font
// lacks. Throws LetteringError for a family that is not installed, a font file that holds no font or no such face,
// a character no installed font can draw, a text with no ink, a height under one pixel, or a picture beyond
// 32767 x 32767 pixels. The text is painted a strip of rows at a time, twice where it takes more than one strip
// (once to find its ink box, once into the picture), so what it needs beside the picture is one 16 MiB strip.
QImage DrawLettering(const LetteringRequest& request);

}  // namespace tessoval
