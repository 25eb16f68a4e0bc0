/*
 * Draws the map and chart pictures through a library loaded at run time. Constructing a
 * PictureOutput finds the library and looks up its entry point, so a missing or unsuitable one is
 * reported before anything is drawn. Each Write flattens the world into a PictureRequest, attaches
 * a sink per wanted file and calls the entry point, which sends its bytes back through those
 * sinks. Committing the files is left to the caller.
 */
#include "picture_output.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <stdexcept>

#include "quoted.h"

namespace groupsim::cli {
namespace {

std::string OptionNames(const OutputFile* mapFile, const OutputFile* chartFile) {
    if (!mapFile) return "--chart-png";
    if (!chartFile) return "--map-png";
    return "--map-png and --chart-png";
}

// Beside the program in the build tree; in the private library directory,
// found from the program's own directory, once installed.
std::filesystem::path LibraryPath(const std::string& optionNames) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::runtime_error(optionNames + ": cannot find the picture library: " + error.message());
    // A failed existence check counts as absent here, so the installed path is returned unchecked
    // and a wrong one surfaces as the dlopen error.
    const std::filesystem::path beside = program.parent_path() / GROUPSIM_PICTURES_LIBRARY;
    if (std::filesystem::exists(beside, error)) return beside;
    return program.parent_path() / GROUPSIM_PICTURES_DIR / GROUPSIM_PICTURES_LIBRARY;
}

// The library stays loaded for the rest of the process: Qt leaves exit
// handlers behind that must not outlive its code.
GroupsimDrawPictures LoadLibrary(const std::string& optionNames) {
    const std::string path = LibraryPath(optionNames);
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a drawing;
    // RTLD_LOCAL keeps the library's symbols out of later lookups.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(optionNames + ": cannot load the picture library " + Quoted(path, 4096) +
                                 ": " + dlerror());
    auto draw = reinterpret_cast<GroupsimDrawPictures>(dlsym(library, GROUPSIM_PICTURES_ENTRY));
    if (!draw)
        throw std::runtime_error(optionNames + ": " + Quoted(path, 4096) +
                                 " is not this version's picture library");
    return draw;
}

// The lambda captures nothing so that it can become a plain function pointer; the file travels as
// the context. A failed write only marks the stream, and OutputFile::Commit turns that into an
// exception.
GroupsimPngSink SinkFor(OutputFile* file) {
    if (!file) return {nullptr, nullptr};
    const auto write = [](void* context, const char* data, size_t size) {
        static_cast<OutputFile*>(context)->Stream().write(data, std::streamsize(size));
    };
    return {write, file};
}

}  // namespace

// Cells go column by column from a grid indexed from 1: (X, Y) lands at (X - 1) * Height + Y - 1,
// so with height 2 cell (2, 1) is element 2. The request borrows cellGroups_ and the caller's
// columns, and both must outlive its use.
PictureRequest::PictureRequest(const World& world, const std::vector<GroupsimChartColumn>& columns) {
    cellGroups_.reserve(size_t(world.Width()) * size_t(world.Height()));
    for (int X = 1; X <= world.Width(); ++X)
        for (int Y = 1; Y <= world.Height(); ++Y) cellGroups_.push_back(world.Grid[X][Y].Group);
    request_.Width = world.Width();
    request_.Height = world.Height();
    request_.Population = world.Population;
    request_.GroupCount = world.GroupCount;
    request_.CellGroups = cellGroups_.data();
    request_.Columns = columns.data();
    request_.ColumnCount = columns.size();
}

PictureOutput::PictureOutput(OutputFile* mapFile, OutputFile* chartFile)
    : optionNames_(OptionNames(mapFile, chartFile)),
      draw_(LoadLibrary(optionNames_)),
      mapFile_(mapFile),
      chartFile_(chartFile) {}

void PictureOutput::Write(const World& world, const std::vector<GroupsimChartColumn>& columns) {
    PictureRequest request(world, columns);
    request.Get().Map = SinkFor(mapFile_);
    request.Get().Chart = SinkFor(chartFile_);

    // Zero-filled, so the message is an empty string if the library fails without writing one.
    std::array<char, 256> error{};
    if (draw_(&request.Get(), error.data(), error.size()) != 0)
        throw std::runtime_error(optionNames_ + ": " + error.data());
}

}  // namespace groupsim::cli
