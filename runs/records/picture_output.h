#pragma once

#include <string>
#include <vector>

#include "include/groupsim_pictures.h"
#include "model/world.h"
#include "runs/files/output_file.h"

namespace groupsim::runs {

// What the picture library needs to draw the pictures that a run ending with
// `world` leaves, `columns` being the chart's columns since its last frame,
// with the world's cells it points to. The sinks are left empty.
class PictureRequest {
public:
    PictureRequest(const World& world, const std::vector<GroupsimChartColumn>& columns);
    PictureRequest(const PictureRequest&) = delete;
    PictureRequest& operator=(const PictureRequest&) = delete;

    GroupsimPictureRequest& Get() { return request_; }

private:
    std::vector<int32_t> cellGroups_;
    GroupsimPictureRequest request_{};
};

// The value of --cell-pixels, within the limits of groupsim_pictures.h;
// UsageError for anything else.
int ParseCellPixels(const std::string& text);

// UsageError when the map of a world of width x height cells, drawn
// cellPixels pixels a cell, would hold more than GroupsimMaxMapPixels pixels.
void CheckCellPixels(int cellPixels, int width, int height);

// The value of --palette, "panel" or "clear", as the picture library numbers
// it; UsageError for anything else.
int ParsePalette(const std::string& text);

// The map and the chart as PNG files, drawn by the picture library.
class PictureOutput {
public:
    // Loads the library for the outputs given (either may be null); throws
    // std::runtime_error naming the options when it cannot. The map is drawn
    // cellPixels pixels a cell, or as the panel's map box for
    // GroupsimPanelCellPixels, both in the palette given.
    PictureOutput(OutputFile* mapFile, OutputFile* chartFile, int cellPixels = GroupsimPanelCellPixels,
                  int palette = GroupsimPanelPalette);

    // Draws the pictures the run left into their outputs.
    void Write(const World& world, const std::vector<GroupsimChartColumn>& columns);

private:
    std::string optionNames_;
    GroupsimDrawPictures draw_ = nullptr;
    OutputFile* mapFile_;
    OutputFile* chartFile_;
    int cellPixels_;
    int palette_;
};

}  // namespace groupsim::runs
