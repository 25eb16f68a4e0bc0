#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "model/run_events.h"
#include "runs/files/output_file.h"

namespace groupsim::runs {

struct NetcdfLibrary;

// Whether `path` asks for the worlds as NetCDF: it ends in ".nc".
bool IsNetcdfPath(std::string_view path);
// Whether this build writes NetCDF (the page's and the cross builds have no libnetcdf).
bool WritesNetcdf();

// The worlds that --worlds takes (IsWorldSnapshotRound), in a NetCDF-4 file:
// `group`, int8 over (round, y, x) with 0 for an empty cell, each snapshot
// one deflated chunk; along `round`, the coordinates `round` (the round's
// number in its phase) and `phase` ("move" or "change"); `y` and `x` from 1;
// and the notes of the run's comment line as global attributes: `comment`
// (the whole line), `command`, `groupsim` (the version) and, for a scenario
// file, `scenario`, `scenario_sha256`, `scenario_name`, `scenario_groups`.
// Each snapshot goes to the file as it is taken, so that memory holds one world.
class WorldNetcdf : public RunEvents {
public:
    // Writes into `file`'s temporary file, which it takes over by name;
    // throws std::runtime_error, naming the file's label, where the file
    // cannot be written as NetCDF (a stream, a build without libnetcdf).
    WorldNetcdf(OutputFile& file, const WorldParams& params, uint32_t seed, int every);
    ~WorldNetcdf() override;
    WorldNetcdf(const WorldNetcdf&) = delete;
    WorldNetcdf& operator=(const WorldNetcdf&) = delete;

    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;
    // Closes the NetCDF file: call it before `file` is finished.
    void Finish();

private:
    void Write(const RunState& run, const World& world);
    [[noreturn]] void Fail(const char* what, int status) const;

    OutputFile& file_;
    const NetcdfLibrary* nc_ = nullptr;
    int every_;
    int ncid_ = -1;
    int groupVar_ = -1, roundVar_ = -1, phaseVar_ = -1;
    size_t taken_ = 0;
    std::vector<int8_t> rows_;  // one world, row after row
};

}  // namespace groupsim::runs
