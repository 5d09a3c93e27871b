// JPEG by libjpeg, scan line by scan line, each placed where the Exif orientation turns it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "io/InOutError.h"
#include "pictures/Readers.h"

namespace tessoval {
namespace {

constexpr std::size_t kChunk = 64 << 10;

// The most scans a picture may have: real pictures have about ten (a progressive CMYK picture of libjpeg's own
// script 18), while every scan of a picture of many costs a pass over all of its coefficients.
constexpr int kMaxScans = 64;
// What a picture of many scans may take for its coefficients, which libjpeg holds whole until the last scan:
// with the rows around them, within the 64 MiB that any picture may take beyond what it keeps.
constexpr std::uint64_t kMaxScanMemory = std::uint64_t{48} << 20;

struct Source {
    jpeg_source_mgr manager{};
    ByteStream* stream = nullptr;
    std::vector<JOCTET> buffer;
    std::exception_ptr failure;
    bool ended = false;  // the file ended and an end marker was made up
    std::vector<JOCTET> marker;  // the APP1 marker being read; each one in turn, never all at once
    int orientation = 0;         // the first Exif orientation found, 0 before one is
};

struct Failure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump;
    std::string refusal;  // why a picture that may be valid is not read, where that is not its data
};

void Fail(j_common_ptr info)
{
    auto* failure = reinterpret_cast<Failure*>(info->err);
    // Memory is no fault of the file's.
    if (failure->refusal.empty() && (info->err->msg_code == JERR_OUT_OF_MEMORY || info->err->msg_code == JERR_NO_BACKING_STORE))
        failure->refusal = "Picture is too large to load";
    std::longjmp(failure->jump, 1);
}

// Ends the reading at the scan past the most a picture may have.
void OnProgress(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) {
        reinterpret_cast<Failure*>(info->err)->refusal =
            "JPEG image has too many scans (more than " + std::to_string(kMaxScans) + ")";
        std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
    }
}

// Warnings that mean data is missing or wrong end the reading: what is not in the file is never drawn.
void OnMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    switch (info->err->msg_code) {
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
        return;
    default:
        Fail(info);
    }
}

void InitSource(j_decompress_ptr) {}

boolean FillBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    std::size_t got = 0;
    try {
        got = source->stream->read(source->buffer.data(), source->buffer.size());
    } catch (...) {
        source->failure = std::current_exception();
        Fail(reinterpret_cast<j_common_ptr>(info));
    }
    if (got == 0) {
        // The file ends: an end marker stands in, and entropy data that is then still wanted ends the reading.
        source->ended = true;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer.data();
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipData(j_decompress_ptr info, long count)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    while (count > 0) {
        if (source->manager.bytes_in_buffer == 0)
            FillBuffer(info);
        const std::size_t skipped = std::min<std::size_t>(static_cast<std::size_t>(count), source->manager.bytes_in_buffer);
        source->manager.next_input_byte += skipped;
        source->manager.bytes_in_buffer -= skipped;
        count -= static_cast<long>(skipped);
    }
}

void TermSource(j_decompress_ptr) {}

// The Exif orientation (1..8) an APP1 marker's data gives, 0 where it gives none. Every offset is checked
// against the marker's size before it is read, in sizes that cannot wrap.
int Orientation(const JOCTET* d, std::size_t size)
{
    if (size < 14 || std::memcmp(d, "Exif\0\0", 6) != 0)
        return 0;
    const JOCTET* tiff = d + 6;
    const std::size_t tiffSize = size - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 0;
    auto u16 = [&](std::size_t at) -> unsigned {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | (static_cast<std::uint32_t>(u16(at + 2)) << 16)
                      : (static_cast<std::uint32_t>(u16(at)) << 16) | u16(at + 2);
    };
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > tiffSize)
        return 0;
    const unsigned entries = u16(static_cast<std::size_t>(ifd));
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint64_t at = ifd + 2 + 12 * std::uint64_t{i};
        if (at + 12 > tiffSize)
            break;
        if (u16(static_cast<std::size_t>(at)) == 0x0112 && u16(static_cast<std::size_t>(at) + 2) == 3) {
            const unsigned value = u16(static_cast<std::size_t>(at) + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 0;
}

// The next byte of the file; the source never suspends (past the end it gives made-up end markers).
unsigned NextByte(j_decompress_ptr info)
{
    jpeg_source_mgr* source = info->src;
    if (source->bytes_in_buffer == 0)
        source->fill_input_buffer(info);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// An APP1 marker: read for its orientation until one is found, skipped after, so a file of many markers costs
// one marker's room.
boolean ReadApp1(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<Source*>(info->src);
    unsigned length = NextByte(info) << 8;
    length |= NextByte(info);
    length = length >= 2 ? length - 2 : 0;
    if (source->orientation != 0) {
        SkipData(info, static_cast<long>(length));
        return TRUE;
    }
    source->marker.resize(length);
    for (JOCTET& byte : source->marker)
        byte = static_cast<JOCTET>(NextByte(info));
    source->orientation = Orientation(source->marker.data(), source->marker.size());
    return TRUE;
}

// The bytes libjpeg holds for the coefficients of a picture of many scans (every component's blocks, whole
// MCUs), which it keeps until the last scan is read.
std::uint64_t ScanMemory(const jpeg_decompress_struct& info)
{
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info)))
        return 0;
    std::uint64_t bytes = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        auto roundUp = [](std::uint64_t value, int step) {
            const auto s = static_cast<std::uint64_t>(std::max(step, 1));
            return (value + s - 1) / s * s;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor) *
                 roundUp(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

struct Decompress {
    jpeg_decompress_struct info{};
    bool made = false;
    ~Decompress()
    {
        if (made)
            jpeg_destroy_decompress(&info);
    }
};

}  // namespace

void ReadJpeg(const ByteSource& file, PictureCanvas& canvas)
{
    ByteStream stream(file);
    auto source = std::make_unique<Source>();
    source->stream = &stream;
    source->buffer.resize(kChunk);
    source->marker.reserve(0xFFFF);  // the largest marker: nothing is allocated while libjpeg reads one
    auto failure = std::make_unique<Failure>();
    auto progress = std::make_unique<jpeg_progress_mgr>();
    auto decompress = std::make_unique<Decompress>();
    auto line = std::make_unique<std::vector<JSAMPLE>>();
    auto pixels = std::make_unique<std::vector<unsigned char>>();
    jpeg_decompress_struct& info = decompress->info;
    info.err = jpeg_std_error(&failure->manager);
    failure->manager.error_exit = Fail;
    failure->manager.emit_message = OnMessage;
    if (setjmp(failure->jump)) {
        if (source->failure)
            std::rethrow_exception(source->failure);
        if (!failure->refusal.empty())
            throw PictureError(failure->refusal);
        throw NotValid("JPEG");
    }
    jpeg_create_decompress(&info);
    decompress->made = true;
    source->manager.init_source = InitSource;
    source->manager.fill_input_buffer = FillBuffer;
    source->manager.skip_input_data = SkipData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermSource;
    info.src = &source->manager;
    progress->progress_monitor = OnProgress;
    info.progress = progress.get();
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, ReadApp1);
    jpeg_read_header(&info, TRUE);
    if (info.image_width > static_cast<JDIMENSION>(Picture::kMaxSide) ||
        info.image_height > static_cast<JDIMENSION>(Picture::kMaxSide))
        throw PictureError("Picture is larger than 32767 x 32767 pixels");
    if (const std::uint64_t need = ScanMemory(info); need > kMaxScanMemory)
        throw PictureError("JPEG image needs more memory than " + std::to_string(kMaxScanMemory >> 20) +
                           " MiB to hold its scans (" + std::to_string((need + (1 << 20) - 1) >> 20) + " MiB)");
    // libjpeg's own bound, should its coefficients ever need more than reckoned here.
    info.mem->max_memory_to_use = static_cast<long>(kMaxScanMemory + (std::uint64_t{16} << 20));
    const int orientation = source->orientation != 0 ? source->orientation : 1;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE;
    info.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    const bool turned = orientation >= 5;
    canvas.begin(turned ? h : w, turned ? w : h, grey ? PictureCanvas::Format::Grey : PictureCanvas::Format::Rgb);
    line->resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(info.output_components));
    pixels->resize(static_cast<std::size_t>(w) * (grey ? 1 : 4));
    const bool inverted = cmyk && info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        const int r = static_cast<int>(info.output_scanline);
        JSAMPROW row = line->data();
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            throw NotValid("JPEG");
        if (grey) {
            std::memcpy(pixels->data(), line->data(), static_cast<std::size_t>(w));
        } else {
            auto* out = reinterpret_cast<Argb*>(pixels->data());
            const JSAMPLE* in = line->data();
            for (int c = 0; c < w; ++c) {
                if (cmyk) {
                    int k[4];
                    for (int i = 0; i < 4; ++i)
                        k[i] = inverted ? in[4 * c + i] : 255 - in[4 * c + i];
                    out[c] = ArgbOf(k[0] * k[3] / 255, k[1] * k[3] / 255, k[2] * k[3] / 255);
                } else {
                    out[c] = ArgbOf(in[3 * c], in[3 * c + 1], in[3 * c + 2]);
                }
            }
        }
        // Where the stored row r goes once the picture is upright.
        int x = 0, y = r, dx = 1, dy = 0;
        switch (orientation) {
        case 2: x = w - 1; dx = -1; break;
        case 3: x = w - 1; y = h - 1 - r; dx = -1; break;
        case 4: y = h - 1 - r; break;
        case 5: x = r; y = 0; dx = 0; dy = 1; break;
        case 6: x = h - 1 - r; y = 0; dx = 0; dy = 1; break;
        case 7: x = h - 1 - r; y = w - 1; dx = 0; dy = -1; break;
        case 8: x = r; y = w - 1; dx = 0; dy = -1; break;
        default: break;
        }
        canvas.put(x, y, dx, dy, w, pixels->data());
    }
    // A picture of many scans read to a made-up end lacks the scans after it.
    if (source->ended && jpeg_has_multiple_scans(&info))
        throw NotValid("JPEG");
    jpeg_abort_decompress(&info);
}

}  // namespace tessoval
