/*
 * Finds the picture library, loads it when a function is first asked for, and looks functions up
 * by name. The path comes from libraryCandidates when UsePictureLibrary has filled it, otherwise
 * from the place of the running program. It is worked out again at each lookup, so the candidates
 * must be set before the first one. CopyCellGroups lays out the world's groups for the calls that
 * follow.
 */
#include "runs/records/picture_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

#include "include/groupsim_pictures.h"
#include "model/world.h"
#include "runs/options/quoted.h"

namespace groupsim::runs {
namespace {

std::vector<std::filesystem::path> libraryCandidates;

// Beside the program in the build tree; in the private library directory,
// found from the program's own directory, once installed.
std::filesystem::path LibraryPath(const std::string& optionNames) {
    std::error_code error;
    if (!libraryCandidates.empty()) {
        // With an error_code, exists does not throw: a candidate that cannot be examined counts as
        // absent.
        for (const std::filesystem::path& candidate : libraryCandidates)
            if (std::filesystem::exists(candidate, error)) return candidate;
        // When none exists the last is returned all the same, so that loading fails with a message
        // that names a path.
        return libraryCandidates.back();
    }
    // The link leads to the running executable, whatever the working directory or the name it was
    // started by.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::runtime_error(optionNames + ": cannot find the picture library: " + error.message());
    std::filesystem::path beside = program.parent_path() / GROUPSIM_PICTURES_LIBRARY;
    if (std::filesystem::exists(beside, error)) return beside;
    return program.parent_path() / GROUPSIM_PICTURES_DIR / GROUPSIM_PICTURES_LIBRARY;
}

}  // namespace

void UsePictureLibrary(std::vector<std::filesystem::path> candidates) {
    libraryCandidates = std::move(candidates);
}

void* PictureLibraryFunction(const std::string& optionNames, const char* name) {
    const std::string path = LibraryPath(optionNames);
    // A library already loaded is found again, not loaded twice.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw std::runtime_error(optionNames + ": cannot load the picture library " + Quoted(path, 4096) +
                                 ": " + dlerror());
    void* function = dlsym(library, name);
    if (!function)
        throw std::runtime_error(optionNames + ": " + Quoted(path, 4096) +
                                 " is not this version's picture library");
    return function;
}

// Y runs fastest: in a world 2 wide and 3 high, cell (2, 1) follows the three cells of X = 1, at
// index 3. Clearing keeps the vector's room, so refilling it for a world of the same size
// allocates nothing.
void CopyCellGroups(const World& world, std::vector<int32_t>& groups) {
    groups.clear();
    groups.reserve(size_t(world.Width()) * size_t(world.Height()));
    for (int X = 1; X <= world.Width(); ++X)
        for (int Y = 1; Y <= world.Height(); ++Y) groups.push_back(world.Grid[X][Y].Group);
}

}  // namespace groupsim::runs
