/*
 * Feeds images to GifAnimation, collects the bytes its sink receives, and decodes them to check
 * that the pixels, stored rectangles, colour tables and delays come back as expected. The order of
 * calls is construction with a sink, AddFrame for the images in turn, then Finish, and most tests
 * get it from RoundTrip. The rest drive GifAnimation directly, to see how it refuses frames it
 * cannot store, passes on a failing sink and rejects an empty animation. The closing test covers
 * SideBySide, which composes the map and chart images that the run test encodes.
 */
#include "ui/drawing/gif_animation.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/run_driver.h"
#include "tests/support/decoded_gif.h"
#include "tests/support/pixels.h"
#include "ui/drawing/drawing_display.h"
#include "ui/drawing/side_by_side.h"

namespace groupsim::ui {
namespace {

using testing::At;
using testing::Decode;
using testing::DecodedGif;
using testing::FirstDifference;
using testing::Rgb;

// Encodes the frames and decodes the file, checking every frame against the image given.
DecodedGif RoundTrip(const std::vector<QImage>& frames, int delayMs = GroupsimDefaultFrameDelayMs,
                     std::span<const QRgb> declared = {}) {
    // The sink writes to this string by reference, so it is declared before the animation and
    // outlives it.
    std::string bytes;
    GifAnimation animation([&bytes](const char* data, size_t size) { bytes.append(data, size); }, delayMs,
                           declared);
    for (const QImage& frame : frames) animation.AddFrame(frame);
    animation.Finish();
    // Decoding has to wait for Finish, which writes the end of the file.
    DecodedGif decoded = Decode(bytes);
    EXPECT_EQ(decoded.Signature, "GIF89a");
    EXPECT_EQ(decoded.LoopCount, 0);
    EXPECT_EQ(decoded.Frames.size(), frames.size());
    // The checks here are EXPECTs, since ASSERT cannot be used in a function that returns a value.
    // A wrong frame count therefore does not stop the function, and the smaller of the two counts
    // keeps the index inside both lists.
    for (size_t i = 0; i < std::min(frames.size(), decoded.Frames.size()); ++i)
        EXPECT_EQ(FirstDifference(decoded.Frames[i], frames[i]), "") << "frame " << i;
    return decoded;
}

QImage Filled(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// 16 pixels wide: the top 16 rows hold 256 colours, one a pixel; rows below are white.
QImage AllDifferent(int blue, int rows = 16) {
    // Red and green step by 16 from 0 to 240, which gives 256 pairs, none of them white. Two
    // images with different blues share no colour in those rows, so going from one to the other
    // changes each of their pixels. There must be at least 16 rows, or setPixel would fall outside
    // the image.
    QImage image = Filled({16, rows}, qRgb(255, 255, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.setPixel(x, y, qRgb(x * 16, y * 16, blue));
    return image;
}

TEST(GifAnimationTest, RunFramesDecodeToTheMapAndChartDrawn) {
    auto world = std::make_unique<World>();
    MapView map(*world);
    EvolutionChart chart(*world);
    DrawingDisplay drawing(map, chart, [] { return testing::WindowSize; });
    const WorldParams params;  // a change phase on a new world
    RandomGenerator random(3);
    RunDriver driver(*world, params, random, drawing);
    std::vector<QImage> frames;
    driver.EnterPhase();
    frames.push_back(SideBySide(map.Image(), chart.Image()));
    for (int round = 1; round <= 3; ++round) {
        ASSERT_TRUE(driver.StepRound());
        frames.push_back(SideBySide(map.Image(), chart.Image()));
    }
    // A repeat of the last image changes no pixel, which is the case the 1 x 1 rectangle below
    // stands for.
    frames.push_back(frames.back());

    // 125 ms is 12.5 hundredths of a second, and the half rounds up to 13. No colours are
    // declared, so the absence of local tables means that the first frame alone supplied the
    // colours the later ones needed.
    const DecodedGif decoded = RoundTrip(frames, 125);
    EXPECT_EQ(decoded.Stored.front(), QRect(0, 0, MapWidth + ProcessBoxSize.width(), MapHeight));
    EXPECT_EQ(decoded.Stored.back(), QRect(0, 0, 1, 1));
    EXPECT_EQ(decoded.DelayUnits, std::vector<int>(frames.size(), 13));
    EXPECT_EQ(decoded.LocalTable, std::vector<bool>(frames.size(), false));
}

TEST(GifAnimationTest, EachLaterFrameStoresTheRectangleAroundItsChanges) {
    const QImage first = Filled({40, 30}, Rgb(clWhite));
    QImage onePixel = first.copy();
    onePixel.setPixel(17, 29, Rgb(clNavy));
    QImage twoPixels = onePixel.copy();
    twoPixels.setPixel(3, 4, Rgb(clRed));
    // The global table holds only white and the declared colours.
    twoPixels.setPixel(39, 0, qRgb(254, 255, 255));
    QImage newColour = twoPixels.copy();
    newColour.setPixel(20, 10, qRgb(1, 2, 3));

    const std::vector<QImage> frames = {first, onePixel, onePixel, twoPixels, newColour, first};
    const std::vector<QRgb> declared = {Rgb(clNavy), Rgb(clRed)};
    const DecodedGif decoded = RoundTrip(frames, GroupsimDefaultFrameDelayMs, declared);
    // The fourth frame changes (3, 4) and (39, 0), so its rectangle spans x 3 to 39 and y 0 to 4,
    // which is 37 x 5. The last frame undoes the four changed pixels at once, reaching down to y
    // 29, hence 37 x 30. The unchanged third frame still stores one pixel at the origin.
    EXPECT_EQ(decoded.Stored,
              (std::vector<QRect>{QRect(0, 0, 40, 30), QRect(17, 29, 1, 1), QRect(0, 0, 1, 1),
                                  QRect(3, 0, 37, 5), QRect(20, 10, 1, 1), QRect(3, 0, 37, 30)}));
    // Navy was declared, so the second frame manages with the global table. The near-white and (1,
    // 2, 3) are in neither the first frame nor the declared colours and force local tables, while
    // the return to white needs none.
    EXPECT_EQ(decoded.LocalTable, (std::vector<bool>{false, false, false, true, true, false}));
    EXPECT_EQ(decoded.DelayUnits, std::vector<int>(frames.size(), 20));
}

// With 256 colours in the global table no slot is left for transparency: later
// frames take local tables, and one that changes to 256 new colours is stored opaque.
TEST(GifAnimationTest, FullTablesStayExact) {
    QImage onePixel = AllDifferent(200);
    onePixel.setPixel(5, 6, qRgb(1, 1, 1));
    const DecodedGif decoded = RoundTrip({AllDifferent(0), AllDifferent(200), onePixel, AllDifferent(0)});
    EXPECT_EQ(decoded.Stored, (std::vector<QRect>{QRect(0, 0, 16, 16), QRect(0, 0, 16, 16), QRect(5, 6, 1, 1),
                                                  QRect(0, 0, 16, 16)}));
    // The last frame goes back to exactly the colours of the global table, yet a local one is
    // expected for it too.
    EXPECT_EQ(decoded.LocalTable, (std::vector<bool>{false, true, true, true}));
}

TEST(GifAnimationTest, DelaysAreRoundedToHundredthsHalvesUp) {
    const std::pair<int, int> cases[] = {{0, 0},  {4, 0},    {5, 1},         {14, 1},
                                         {15, 2}, {200, 20}, {655350, 65535}};
    for (const auto& [milliseconds, units] : cases)
        EXPECT_EQ(GifDelayUnits(milliseconds), units) << milliseconds;
    // 655350 ms gives 65535, the most that a GIF's two-byte delay can hold. 655351 would also
    // round to 65535 but is refused, so the limit applies to the milliseconds and not to the
    // rounded result.
    for (const int milliseconds : {-1, 655351})
        EXPECT_THROW(GifDelayUnits(milliseconds), std::invalid_argument);
}

// The animation comes by reference so that the caller can go on using it after the refusal. An
// exception of another type is not caught here and fails the test. The message is compared as a
// std::string, by content and not by pointer.
void ExpectRefusal(GifAnimation& animation, const QImage& frame, const std::string& message) {
    try {
        animation.AddFrame(frame);
        ADD_FAILURE() << "accepted a frame that should fail with: " << message;
    } catch (const std::invalid_argument& failure) {
        EXPECT_EQ(failure.what(), message);
    }
}

TEST(GifAnimationTest, TheGlobalTableTakesTheDeclaredColoursAndTheFirstFramesUpTo256) {
    std::vector<QRgb> declared;
    for (int red = 0; red < 256; ++red) declared.push_back(qRgb(red, 0, 0));
    // The declared reds already fill the 256 entries. (5, 0, 0) is one of them and adds nothing,
    // while (5, 0, 1) would be the 257th colour. The refusal is expected from AddFrame, not from
    // the constructor.
    GifAnimation fits([](const char*, size_t) {}, GroupsimDefaultFrameDelayMs, declared);
    EXPECT_NO_THROW(fits.AddFrame(Filled({2, 2}, qRgb(5, 0, 0))));
    GifAnimation tooMany([](const char*, size_t) {}, GroupsimDefaultFrameDelayMs, declared);
    ExpectRefusal(tooMany, Filled({2, 2}, qRgb(5, 0, 1)),
                  "the first frame and the declared colours hold more than 256 colours");
}

// A refused frame leaves nothing behind: the animation goes on as if it had never been offered.
TEST(GifAnimationTest, FramesThatCannotBeStoredAreRefusedWithTheReason) {
    QImage tooColourful = AllDifferent(0, 17);  // 256 colours and white
    // Black is already among the 256 colours, so the count stays at 257. The pixel matters for the
    // second refusal: against a white frame it stretches the changed area into row 16, where the
    // other pixels stay white. Without it the changes would fit 16 x 16 pixels with just 256
    // colours.
    tooColourful.setPixel(15, 16, qRgb(0, 0, 0));
    const QImage white = Filled({16, 17}, qRgb(255, 255, 255));
    QImage last = white.copy();
    last.setPixel(3, 3, Rgb(clNavy));

    std::string bytes;
    GifAnimation animation([&bytes](const char* data, size_t size) { bytes.append(data, size); });
    ExpectRefusal(animation, tooColourful,
                  "the first frame and the declared colours hold more than 256 colours");
    animation.AddFrame(white);
    // Refused frames are not counted: one came before the white frame and another follows, and
    // both messages from here on still say frame 2.
    ExpectRefusal(animation, tooColourful,
                  "frame 2 holds more than 256 colours in the 16 x 17 pixels around its changes");
    ExpectRefusal(animation, Filled({17, 16}, qRgb(255, 255, 255)),
                  "frame 2 is 17 x 16 pixels; the animation's frames are 16 x 17 pixels");
    animation.AddFrame(last);
    animation.Finish();
    const DecodedGif decoded = Decode(bytes);
    ASSERT_EQ(decoded.Frames.size(), 2u);
    EXPECT_EQ(FirstDifference(decoded.Frames[0], white), "");
    EXPECT_EQ(FirstDifference(decoded.Frames[1], last), "");
}

// The sink fails while the first frame is written, or only at the file's last byte.
TEST(GifAnimationTest, SinkFailureReachesTheCallerAndEndsTheAnimation) {
    const QImage frame = AllDifferent(7);
    size_t fileSize = 0;
    {
        // A complete run measures the file, so that the second limit below is exactly one byte
        // short.
        GifAnimation whole([&fileSize](const char*, size_t size) { fileSize += size; });
        whole.AddFrame(frame);
        whole.Finish();
    }
    // A table of 256 colours alone takes 768 bytes, so 100 bytes run out during the first frame.
    for (const size_t room : {size_t(100), fileSize - 1}) {
        SCOPED_TRACE(::testing::Message() << "room for " << room << " bytes");
        size_t written = 0;
        GifAnimation animation([&written, room](const char*, size_t size) {
            if (written + size > room) throw std::runtime_error("disk full");
            written += size;
        });
        try {
            animation.AddFrame(frame);
            animation.Finish();
            ADD_FAILURE() << "the sink's failure was not reported";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "disk full");
        }
        // EXPECT_THROW is satisfied by a logic_error or a type derived from it, but not by the
        // sink's runtime_error. Later calls must therefore be refused as misuse, not fail on the
        // sink again.
        EXPECT_THROW(animation.AddFrame(frame), std::logic_error);
        EXPECT_THROW(animation.Finish(), std::logic_error);
    }
}

TEST(GifAnimationTest, AnAnimationWithoutFramesCannotBeFinished) {
    std::string bytes;
    GifAnimation animation([&bytes](const char* data, size_t size) { bytes.append(data, size); });
    EXPECT_THROW(animation.Finish(), std::logic_error);
    // The empty string also shows that the constructor sends nothing to the sink, not even the
    // signature.
    EXPECT_EQ(bytes, "");
}

TEST(SideBySideTest, MapLeftChartRightTopAlignedOverWhite) {
    auto world = std::make_unique<World>();
    world->GroupCount = 3;
    for (int X = 1; X <= WorldSize; ++X)
        for (int Y = 1; Y <= WorldSize; ++Y) world->Grid[X][Y].Group = 1 + (X * Y) % 3;
    MapView map(*world);
    map.DrawMap();
    EvolutionChart chart(*world);
    chart.DrawFrame(testing::WindowSize);

    const QImage frame = SideBySide(map.Image(), chart.Image());
    ASSERT_EQ(frame.size(), QSize(MapWidth + ProcessBoxSize.width(), MapHeight));
    EXPECT_EQ(FirstDifference(frame.copy(0, 0, MapWidth, MapHeight), map.Image()), "");
    EXPECT_EQ(FirstDifference(frame.copy(QRect(QPoint(MapWidth, 0), ProcessBoxSize)), chart.Image()), "");
    // ColourCounts leaves out the right and bottom bounds it is given. This region is the strip
    // below the chart, and with the two copies compared above it accounts for the whole frame.
    EXPECT_EQ(testing::ColourCounts(frame, MapWidth, ProcessBoxSize.height(), frame.width(), frame.height()),
              (std::map<QRgb, int>{
                  {Rgb(clWhite), ProcessBoxSize.width() * (MapHeight - ProcessBoxSize.height())}}));
}

}  // namespace
}  // namespace groupsim::ui
