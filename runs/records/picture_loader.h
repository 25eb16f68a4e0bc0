#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace groupsim {
struct World;
}

namespace groupsim::runs {

// The function `name` of libgroupsim-pictures, the library beside this
// executable that draws the pictures. It is loaded at the first call, so
// that runs without pictures never load Qt, and stays loaded for the rest of
// the process: Qt leaves exit handlers behind that must not outlive its code.
// Throws std::runtime_error, naming `optionNames`, when the library cannot
// be loaded or is not this version's.
void* PictureLibraryFunction(const std::string& optionNames, const char* name);

// For a front end that is not a program of its own: the library is the
// first of `candidates` that exists. Call before any picture is drawn.
void UsePictureLibrary(std::vector<std::filesystem::path> candidates);

template <class Function>
Function LoadPictureFunction(const std::string& optionNames, const char* name) {
    return reinterpret_cast<Function>(PictureLibraryFunction(optionNames, name));
}

// The world's groups in the library's order: cell (X, Y) at (X - 1) * H + (Y - 1).
void CopyCellGroups(const World& world, std::vector<int32_t>& groups);

}  // namespace groupsim::runs
