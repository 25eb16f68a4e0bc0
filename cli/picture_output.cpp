#include "picture_output.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <stdexcept>

namespace groupsim::cli {
namespace {

std::string OptionNames(const Options& options) {
    if (options.MapPngFile.empty()) return "--chart-png";
    if (options.ChartPngFile.empty()) return "--map-png";
    return "--map-png and --chart-png";
}

std::filesystem::path LibraryPath() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / GROUPSIM_PICTURES_LIBRARY;
}

// The library stays loaded for the rest of the process: Qt leaves exit
// handlers behind that must not outlive its code.
GroupsimDrawPictures LoadLibrary(const std::string& optionNames) {
    const std::string path = LibraryPath();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(optionNames + ": cannot load the picture library: " + dlerror());
    auto draw = reinterpret_cast<GroupsimDrawPictures>(dlsym(library, GROUPSIM_PICTURES_ENTRY));
    if (!draw)
        throw std::runtime_error(optionNames + ": \"" + path + "\" is not this version's picture library");
    return draw;
}

std::optional<OutputFile> OpenFile(const std::string& path, const char* option) {
    if (path.empty()) return std::nullopt;
    try {
        return std::optional<OutputFile>(std::in_place, path);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(option) + ": " + error.what());
    }
}

GroupsimPngSink SinkFor(std::optional<OutputFile>& file) {
    if (!file) return {nullptr, nullptr};
    const auto write = [](void* context, const char* data, size_t size) {
        static_cast<OutputFile*>(context)->Stream().write(data, std::streamsize(size));
    };
    return {write, &*file};
}

}  // namespace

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

PictureOutput::PictureOutput(const Options& options)
    : optionNames_(OptionNames(options)),
      draw_(LoadLibrary(optionNames_)),
      mapFile_(OpenFile(options.MapPngFile, "--map-png")),
      chartFile_(OpenFile(options.ChartPngFile, "--chart-png")) {}

void PictureOutput::Write(const World& world, const std::vector<GroupsimChartColumn>& columns) {
    PictureRequest request(world, columns);
    request.Get().Map = SinkFor(mapFile_);
    request.Get().Chart = SinkFor(chartFile_);

    std::array<char, 256> error{};
    if (draw_(&request.Get(), error.data(), error.size()) != 0)
        throw std::runtime_error(optionNames_ + ": " + error.data());
    if (mapFile_) mapFile_->Commit();
    if (chartFile_) chartFile_->Commit();
}

}  // namespace groupsim::cli
