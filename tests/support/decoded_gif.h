/*
 * Turns GIF bytes held in memory into full pictures, so that tests can compare them with the
 * images they expect. Decode hands the string to giflib through GifReader, loads the whole file,
 * then paints the stored images in order onto one running picture and keeps a copy after each.
 * FirstDifference compares such a copy with a given image. Read errors are thrown as
 * runtime_error, but disposal and colour indices are checked with gtest expectations, so Decode
 * belongs inside a running test.
 */
#pragma once

// Animated GIFs as a decoder sees them, read with giflib's own reader.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/pixels.h"

namespace groupsim::testing {

// What a decoder makes of the file: each image drawn over the picture so far.
struct DecodedGif {
    std::string Signature;
    // Frames, Stored, LocalTable and DelayUnits run in parallel, with one entry per image. A frame
    // is the whole screen, even when its image covers only a part.
    std::vector<QImage> Frames;
    std::vector<QRect> Stored;  // the rectangle each image covers
    std::vector<bool> LocalTable;
    // In hundredths of a second, the unit of the GIF format.
    std::vector<int> DelayUnits;
    int LoopCount = -1;  // -1 without the looping extension
};

// Holds a reference, so the string must outlive the reader. giflib passes the reader back through
// UserData.
struct GifReader {
    const std::string& Bytes;
    size_t At = 0;

    static int Read(GifFileType* gif, GifByteType* into, int size) {
        auto& reader = *static_cast<GifReader*>(gif->UserData);
        // At never passes the end, so the subtraction cannot wrap. At the end the count is 0, and
        // giflib treats such a short read as an error.
        const size_t count = std::min(size_t(size), reader.Bytes.size() - reader.At);
        std::copy_n(reader.Bytes.data() + reader.At, count, into);
        reader.At += count;
        return int(count);
    }
};

// The loop count of a NETSCAPE2.0 block among the image's extensions, or -1.
inline int LoopCount(const SavedImage& image) {
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        const ExtensionBlock& next = image.ExtensionBlocks[i + 1];
        // The name and the count sit in neighbouring blocks, hence the look at two at a time. The
        // count is stored low byte first: 44 and 1 give 44 + 256 = 300.
        if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
            std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.Function == CONTINUE_EXT_FUNC_CODE &&
            next.ByteCount == 3 && next.Bytes[0] == 1)
            return next.Bytes[1] | next.Bytes[2] << 8;
    }
    return -1;
}

inline DecodedGif Decode(const std::string& bytes) {
    GifReader reader{bytes};
    int error = 0;
    // The deleter closes the file on the throwing paths too. The reader is declared earlier and so
    // is destroyed later than the handle that points to it.
    const std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&reader, GifReader::Read, &error),
                                                                   [](GifFileType* g) {
                                                                       int ignored = 0;
                                                                       DGifCloseFile(g, &ignored);
                                                                   });
    if (!gif) throw std::runtime_error(GifErrorString(error));
    if (DGifSlurp(gif.get()) != GIF_OK) throw std::runtime_error(GifErrorString(gif->Error));

    DecodedGif decoded;
    decoded.Signature = bytes.substr(0, 6);
    QImage picture(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& desc = image.ImageDesc;
        GraphicsControlBlock control;
        // An image without a graphics control block has no delay to report and is refused.
        if (DGifSavedExtensionToGCB(gif.get(), i, &control) != GIF_OK) throw std::runtime_error("no delay");
        // Painting over the previous picture is right only when images are left in place.
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "image " << i;
        // An image's own colour table takes precedence over the global one.
        const ColorMapObject* table = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[y * desc.Width + x];
                // A transparent pixel keeps what earlier images drew there. Without transparency
                // giflib sets -1, which no index equals.
                if (index == control.TransparentColor) continue;
                EXPECT_LT(index, table->ColorCount);
                const GifColorType colour = table->Colors[index];
                picture.setPixel(desc.Left + x, desc.Top + y, qRgb(colour.Red, colour.Green, colour.Blue));
            }
        }
        decoded.Frames.push_back(picture.copy());
        decoded.Stored.emplace_back(desc.Left, desc.Top, desc.Width, desc.Height);
        decoded.LocalTable.push_back(desc.ColorMap != nullptr);
        decoded.DelayUnits.push_back(control.DelayTime);
    }
    // giflib attaches extensions to the image that follows them, so a looping block at the start
    // of the file is found with the first image.
    if (gif->ImageCount > 0) decoded.LoopCount = LoopCount(gif->SavedImages[0]);
    return decoded;
}

// Empty when the images are the same size with the same colours everywhere.
inline std::string FirstDifference(const QImage& decoded, const QImage& given) {
    // Checked first, so the loops below stay inside both images.
    if (decoded.size() != given.size()) return "sizes differ";
    for (int y = 0; y < given.height(); ++y)
        for (int x = 0; x < given.width(); ++x)
            if (At(decoded, x, y) != At(given, x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

}  // namespace groupsim::testing
