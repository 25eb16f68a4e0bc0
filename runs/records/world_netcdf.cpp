/*
 * Appends the worlds of a run to a NetCDF file, calling the library through pointers looked up at
 * run time. The constructor loads the library, takes over the temporary file, defines the layout
 * and writes the y and x coordinates. The run's events then lead to Write, which puts each
 * snapshot at index `taken_`. Finish closes the file and reports a failed close; the destructor
 * closes it only if Finish has not. Without GROUPSIM_NETCDF the constructor throws, so the empty
 * methods exist only to complete the class.
 */
#include "runs/records/world_netcdf.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "runs/files/provenance.h"
#include "runs/options/quoted.h"
#include "runs/records/counts_table.h"
#include "runs/records/world_series.h"
#include "runs/records/world_snapshots.h"

#ifdef GROUPSIM_NETCDF
#include <dlfcn.h>
#include <netcdf.h>
#endif

namespace groupsim::runs {

// Case counts: "worlds.NC" does not match.
bool IsNetcdfPath(std::string_view path) { return path.ends_with(".nc"); }

#ifdef GROUPSIM_NETCDF

bool WritesNetcdf() { return true; }

// The calls made of libnetcdf, each named as the library names it.
// clang-format off
#define GROUPSIM_NETCDF_CALLS(CALL) \
    CALL(nc_create) CALL(nc_enddef) CALL(nc_close) CALL(nc_strerror) \
    CALL(nc_def_dim) CALL(nc_def_var) CALL(nc_def_var_chunking) CALL(nc_def_var_deflate) \
    CALL(nc_def_var_fill) CALL(nc_set_var_chunk_cache) CALL(nc_put_att_text) \
    CALL(nc_put_var_int) CALL(nc_put_vara_schar) CALL(nc_put_var1_int) CALL(nc_put_var1_string)
// clang-format on

// libnetcdf, with the HDF5 and network libraries beneath it, takes about ten
// milliseconds to load, as long as a whole default run: it is loaded when a
// .nc file is first asked for, not at every start of the program.
struct NetcdfLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names a member, which takes none
#define GROUPSIM_NETCDF_POINTER(name) decltype(&::name) name = nullptr;
    // Expands to one null pointer per listed call, with its type taken from netcdf.h. The
    // functions are named only inside decltype, which is not evaluated, so the program needs no
    // link to the library.
    GROUPSIM_NETCDF_CALLS(GROUPSIM_NETCDF_POINTER)
#undef GROUPSIM_NETCDF_POINTER
};

namespace {

const NetcdfLibrary& LoadedNetcdf(const std::string& label) {
    // Initialised once, on the first call, whatever the outcome: a failed load is kept as null, so
    // later calls throw at once, each with its own label, without trying again.
    static const NetcdfLibrary* loaded = []() -> const NetcdfLibrary* {
        // RTLD_NOW makes unresolved functions fail here rather than in the middle of a run;
        // RTLD_LOCAL keeps the library's symbols out of the lookups of others loaded later. The
        // handle is not closed after a successful lookup, since the pointers must stay valid until
        // the program ends.
        void* library = dlopen(GROUPSIM_NETCDF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!library) return nullptr;
        static NetcdfLibrary calls;
        bool complete = true;
#define GROUPSIM_NETCDF_LOOKUP(name)                                         \
    calls.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
    complete = complete && calls.name;
        GROUPSIM_NETCDF_CALLS(GROUPSIM_NETCDF_LOOKUP)
#undef GROUPSIM_NETCDF_LOOKUP
        return complete ? &calls : nullptr;
    }();
    if (!loaded)
        throw std::runtime_error(label + ": cannot write NetCDF (.nc) files: " GROUPSIM_NETCDF_LIBRARY
                                         " cannot be loaded (Debian's package libnetcdf19 has it)");
    return *loaded;
}

std::vector<std::pair<std::string, std::string>> NotesOf(const WorldParams& params, uint32_t seed) {
    std::vector<std::pair<std::string, std::string>> notes = {
        {"comment", RunComment(params, seed)},
        {"command", "groupsim-cli " + ReproducingArguments(params, seed)},
        {"groupsim", GroupsimVersion()},
    };
    if (const Scenario* scenario = params.OwnScenario) {
        notes.emplace_back("scenario", scenario->Path);
        notes.emplace_back("scenario_sha256", scenario->Sha256);
        notes.emplace_back("scenario_name", scenario->Name);
        notes.emplace_back("scenario_groups", std::to_string(scenario->GroupCount));
    }
    return notes;
}

}  // namespace

// The library is loaded in the initialiser list, so that a missing one throws before the temporary
// file is handed over. `rows_` gets its size for one world here and is reused for every snapshot.
WorldNetcdf::WorldNetcdf(OutputFile& file, const WorldParams& params, uint32_t seed, int every)
    : file_(file),
      nc_(&LoadedNetcdf(file.Label())),
      every_(every),
      rows_(size_t(params.Width) * size_t(params.Height)) {
    const std::string path = file.HandOverTemporary();
    // The NetCDF-4 format is needed for the string variable and the deflated chunks below;
    // NC_CLOBBER lets the call replace a file already at this path.
    if (const int status = nc_->nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &ncid_);
        status != NC_NOERR) {
        ncid_ = -1;
        Fail("create", status);
    }
    const auto check = [this](int status) {
        if (status != NC_NOERR) Fail("write", status);
    };
    int roundDim = 0, yDim = 0, xDim = 0, yVar = 0, xVar = 0;
    // Unlimited, because the number of snapshots is not known in advance; the sides of the world
    // are fixed.
    check(nc_->nc_def_dim(ncid_, "round", NC_UNLIMITED, &roundDim));
    check(nc_->nc_def_dim(ncid_, "y", size_t(params.Height), &yDim));
    check(nc_->nc_def_dim(ncid_, "x", size_t(params.Width), &xDim));
    check(nc_->nc_def_var(ncid_, "round", NC_INT, 1, &roundDim, &roundVar_));
    check(nc_->nc_def_var(ncid_, "phase", NC_STRING, 1, &roundDim, &phaseVar_));
    check(nc_->nc_def_var(ncid_, "y", NC_INT, 1, &yDim, &yVar));
    check(nc_->nc_def_var(ncid_, "x", NC_INT, 1, &xDim, &xVar));
    // The slowest dimension comes first, so a snapshot's cells lie in the order in which
    // CopyGroupRows fills them.
    const int groupDims[] = {roundDim, yDim, xDim};
    check(nc_->nc_def_var(ncid_, "group", NC_BYTE, 3, groupDims, &groupVar_));
    // A chunk is exactly one snapshot, so each write fills one chunk and leaves the earlier ones
    // alone.
    const size_t chunk[] = {1, size_t(params.Height), size_t(params.Width)};
    check(nc_->nc_def_var_chunking(ncid_, groupVar_, NC_CHUNKED, chunk));
    // Level 1: a world of few groups in clusters compresses well already, and a large one stays fast to
    // write.
    check(nc_->nc_def_var_deflate(ncid_, groupVar_, 1, 1, 1));
    // Every cell is written, so no fill value: a reader then sees whole numbers, never a masked cell.
    check(nc_->nc_def_var_fill(ncid_, groupVar_, NC_NOFILL, nullptr));
    const auto text = [&](int var, const char* name, const std::string& value) {
        check(nc_->nc_put_att_text(ncid_, var, name, value.size(), value.c_str()));
    };
    text(groupVar_, "long_name", "group of the cell's agent, 0 for an empty cell");
    text(roundVar_, "long_name", "round of the phase, 0 for its start");
    text(phaseVar_, "long_name", "phase of the run");
    text(xVar, "long_name", "column X of the world");
    text(yVar, "long_name", "row Y of the world");
    text(NC_GLOBAL, "title", "worlds of a groupsim run between rounds");
    for (const auto& [name, value] : NotesOf(params, seed)) text(NC_GLOBAL, name.c_str(), value);
    check(nc_->nc_enddef(ncid_));
    // Each chunk is written once, whole: with no cache it goes straight to the
    // file, where the default cache would keep up to 16 MB of chunks in memory.
    // Set after the definitions, which would put the default back.
    check(nc_->nc_set_var_chunk_cache(ncid_, groupVar_, 0, 0, 1.0f));
    // One buffer serves both axes, as each call reads only as many numbers as its dimension is
    // long: for a world 60 wide and 40 high it holds 1..60, and `y` takes the first 40.
    std::vector<int> numbers(size_t(std::max(params.Width, params.Height)));
    std::iota(numbers.begin(), numbers.end(), 1);
    check(nc_->nc_put_var_int(ncid_, yVar, numbers.data()));
    check(nc_->nc_put_var_int(ncid_, xVar, numbers.data()));
}

WorldNetcdf::~WorldNetcdf() {
    // A negative id means that nothing is open. The status is dropped because a destructor must
    // not throw; only Finish reports it.
    if (ncid_ >= 0) (void)nc_->nc_close(ncid_);
}

void WorldNetcdf::PhaseStarted(const RunState& run, const World& world) { Write(run, world); }

void WorldNetcdf::RoundFinished(const RunState& run, const World& world) {
    if (IsWorldSnapshotRound(run, every_)) Write(run, world);
}

void WorldNetcdf::Write(const RunState& run, const World& world) {
    const int width = world.Width(), height = world.Height();
    CopyGroupRows(world, rows_);
    // `start` picks the snapshot's place along `round` and `count` its extent: the third snapshot
    // starts at {2, 0, 0}.
    const size_t start[] = {taken_, 0, 0};
    const size_t count[] = {1, size_t(height), size_t(width)};
    const int round = run.Round;
    const char* phase = PhaseName(run.Phase);
    const auto check = [this](int status) {
        if (status != NC_NOERR) Fail("write", status);
    };
    check(nc_->nc_put_vara_schar(ncid_, groupVar_, start, count, rows_.data()));
    // `round` and `phase` have one dimension, so the address of `taken_` serves as their whole
    // index.
    check(nc_->nc_put_var1_int(ncid_, roundVar_, &taken_, &round));
    check(nc_->nc_put_var1_string(ncid_, phaseVar_, &taken_, &phase));
    // Advanced last, so that the group, round and phase of a snapshot share one index.
    ++taken_;
}

void WorldNetcdf::Finish() {
    // The id is cleared before the close, so that the destructor does not close it a second time
    // even when Fail throws. Call Finish only once: a second call would pass -1 to the library.
    const int id = std::exchange(ncid_, -1);
    if (const int status = nc_->nc_close(id); status != NC_NOERR) Fail("write", status);
}

void WorldNetcdf::Fail(const char* what, int status) const {
    throw std::runtime_error(file_.Label() + ": cannot " + what + " NetCDF file " + Quoted(file_.Path()) +
                             ": " + nc_->nc_strerror(status));
}

#else

bool WritesNetcdf() { return false; }

WorldNetcdf::WorldNetcdf(OutputFile& file, const WorldParams&, uint32_t, int every)
    : file_(file), every_(every) {
    // This Fail ignores both arguments. As it throws, no object is ever made in such a build, and
    // `nc_` is not used.
    Fail("write", 0);
}
WorldNetcdf::~WorldNetcdf() = default;
void WorldNetcdf::PhaseStarted(const RunState&, const World&) {}
void WorldNetcdf::RoundFinished(const RunState&, const World&) {}
void WorldNetcdf::Write(const RunState&, const World&) {}
void WorldNetcdf::Finish() {}
void WorldNetcdf::Fail(const char*, int) const {
    throw std::runtime_error(file_.Label() + ": this build of groupsim writes no NetCDF (.nc) files");
}

#endif

}  // namespace groupsim::runs
