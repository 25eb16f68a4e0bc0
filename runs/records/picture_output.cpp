/*
 * Checks the picture options and has the picture library draw the map, the chart or both as PNG.
 * PictureOutput loads the drawing function when it is made, so a library that cannot be loaded is
 * reported before Write. Write then fills a PictureRequest with the world, the chart's columns and
 * a sink for each output, and makes a single drawing call. The library hands its bytes to the
 * sinks, which pass them to the output files' streams.
 */
#include "runs/records/picture_output.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "runs/options/model_options.h"
#include "runs/options/quoted.h"
#include "runs/options/usage_error.h"
#include "runs/records/picture_loader.h"

namespace groupsim::runs {

int ParseCellPixels(const std::string& text) {
    const int cellPixels = ParseWholeNumber(text, GroupsimMinCellPixels, GroupsimMaxCellPixels);
    if (cellPixels < 0)
        throw UsageError("--cell-pixels: " + Quoted(text) + " is not a whole number of pixels in " +
                         std::to_string(GroupsimMinCellPixels) + ".." +
                         std::to_string(GroupsimMaxCellPixels));
    return cellPixels;
}

void CheckCellPixels(int cellPixels, int width, int height) {
    // Widened before multiplying, since the product can pass the range of a 32-bit int: a 5000 x
    // 5000 world at 10 pixels a cell makes 50000 x 50000, or 2500000000 pixels. A map of exactly
    // the limit is accepted.
    const int64_t pictureWidth = int64_t(width) * cellPixels, pictureHeight = int64_t(height) * cellPixels;
    if (pictureWidth * pictureHeight <= GroupsimMaxMapPixels) return;
    throw UsageError("--cell-pixels: " + std::to_string(cellPixels) + " pixels a cell make the map of the " +
                     std::to_string(width) + " x " + std::to_string(height) + " world " +
                     std::to_string(pictureWidth) + " x " + std::to_string(pictureHeight) +
                     " pixels, more than the " + std::to_string(GroupsimMaxMapPixels) + " a map may hold");
}

int ParsePalette(const std::string& text) {
    if (text == "panel") return GroupsimPanelPalette;
    if (text == "clear") return GroupsimClearPalette;
    throw UsageError("--palette: " + Quoted(text) + " is not a palette: panel or clear");
}

namespace {

// Expects at least one output; the names go in front of every error message of PictureOutput's
// loading and drawing.
std::string OptionNames(const OutputFile* mapFile, const OutputFile* chartFile) {
    if (!mapFile) return "--chart-png";
    if (!chartFile) return "--map-png";
    return "--map-png and --chart-png";
}

GroupsimPngSink SinkFor(OutputFile* file) {
    if (!file) return {nullptr, nullptr};
    // Called from the library's C code, which no exception may cross: a
    // failure marks the stream, and Write reports it.
    const auto write = [](void* context, const char* data, size_t size) {
        std::ostream& stream = static_cast<OutputFile*>(context)->Stream();
        try {
            stream.write(data, std::streamsize(size));
        } catch (...) {
            stream.setstate(std::ios::badbit);
        }
    };
    // The lambda captures nothing, so it converts to the plain function pointer a C interface
    // takes; the file travels as the context instead.
    return {write, file};
}

}  // namespace

// The request only points to the cells and columns. The cells live in this object, which is why it
// cannot be copied, but the columns stay the caller's and must outlive it unchanged.
PictureRequest::PictureRequest(const World& world, const std::vector<GroupsimChartColumn>& columns) {
    CopyCellGroups(world, cellGroups_);
    request_.Width = world.Width();
    request_.Height = world.Height();
    request_.Population = world.Population;
    request_.GroupCount = world.GroupCount;
    request_.CellGroups = cellGroups_.data();
    request_.Columns = columns.data();
    request_.ColumnCount = columns.size();
}

// optionNames_ must stay declared before draw_: members are initialised in the order of their
// declaration, and loading draw_ already needs the names.
PictureOutput::PictureOutput(OutputFile* mapFile, OutputFile* chartFile, int cellPixels, int palette)
    : optionNames_(OptionNames(mapFile, chartFile)),
      draw_(LoadPictureFunction<GroupsimDrawPictures>(optionNames_, GROUPSIM_PICTURES_ENTRY)),
      mapFile_(mapFile),
      chartFile_(chartFile),
      cellPixels_(cellPixels),
      palette_(palette) {}

void PictureOutput::Write(const World& world, const std::vector<GroupsimChartColumn>& columns) {
    PictureRequest request(world, columns);
    request.Get().Map = SinkFor(mapFile_);
    request.Get().Chart = SinkFor(chartFile_);
    request.Get().CellPixels = cellPixels_;
    request.Get().Palette = palette_;

    std::array<char, 256> error{};
    if (draw_(&request.Get(), error.data(), error.size()) != 0)
        throw std::runtime_error(optionNames_ + ": " + error.data());
    // The sink returns nothing to the library, so drawing can succeed although a write failed. The
    // stream stays in its failed state, and that is what is tested here.
    for (OutputFile* file : {mapFile_, chartFile_})
        if (file && !file->Stream())
            throw std::runtime_error(file->Label() + ": cannot take the picture's bytes");
}

}  // namespace groupsim::runs
