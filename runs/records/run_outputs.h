#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "include/groupsim_pictures.h"
#include "runs/files/output_file.h"
#include "runs/request/single_run.h"

namespace groupsim::runs {

// The files one run can write, in the order of RunOutputs().
enum class RunOutputKind { Counts, Metrics, WorldCsv, MapPng, ChartPng, Animation, Events, Worlds };
inline constexpr size_t RunOutputCount = 8;

// A file's format, as a save dialog filters it and a download names it.
struct RunOutputFormat {
    std::string_view Name;       // "CSV"
    std::string_view Extension;  // ".csv"
    std::string_view Files;      // "CSV tables", what a dialog's filter calls them
    std::string_view MediaType;  // "text/csv"
};

// What writing an output takes beyond the run's counts, which are always recorded.
enum RunOutputNeeds : unsigned {
    NeedsPictures = 1u << 0,  // the picture library, loaded only for them
    NeedsMetrics = 1u << 1,   // the spatial measures of every round recorded (SingleRun::Records::Metrics)
    NeedsChart = 1u << 2,     // the chart's columns recorded (SingleRun::Records::Chart)
    // A watcher from the run's start: a run that went without one is made again (MakeAgainTo).
    NeedsWatching = 1u << 3,
};

// How an output is written; the window's File menu lists them in this order.
enum class RunOutputWriting {
    Picture,    // drawn by the picture library from the world and the chart as the run leaves them
    Table,      // a CSV table of every round under the run's comment line, once the run is over
    LastWorld,  // the world as the run leaves it, as CSV
    AsItGoes,   // by a watcher of the run, a record as it happens
};

// The front ends that write an output.
enum RunOutputFrontEnds : unsigned {
    ByCommand = 1u << 0,
    ByWindow = 1u << 1,
    ByModule = 1u << 2,
    ByPage = 1u << 3,
};

struct RunOutput {
    RunOutputKind Kind;
    std::string_view Option;   // groupsim-cli's, which also names the output in messages
    std::string_view Label;    // what it is, "&" before the window's access key in its File menu
    std::string_view Keyword;  // the name of the Python run's attribute or method that gives it
    const RunOutputFormat& Format;
    unsigned Needs;  // RunOutputNeeds
    RunOutputWriting Writing;
    unsigned WrittenBy;  // RunOutputFrontEnds
    // What the output holds, for groupsim-cli --help: "write ..." in one
    // sentence without its full stop, wrapped as the help is.
    std::string_view Help;
};

// Every output a single run can write, in the order groupsim-cli opens them.
std::span<const RunOutput> RunOutputs();
const RunOutput& RunOutputOf(RunOutputKind kind);
// The output of groupsim-cli's `option`; null for an option that names none.
const RunOutput* FindRunOutput(std::string_view option);

// The label without its access key mark: "chart".
std::string PlainLabel(const RunOutput& output);
// The name a file of the output is offered under: "chart.png".
std::string DefaultFileName(const RunOutput& output);

// Writes a Table or LastWorld output of `run` as it stands to `out`, a table
// under the comment line `comment`; throws std::invalid_argument for any other.
void WriteRunText(const RunOutput& output, const SingleRun& run, std::ostream& out,
                  const std::string& comment);
// Writes an output of `run` as it stands into `file`, as groupsim-cli does
// once its run is over: a table or the world as WriteRunText, a picture
// through the picture library with the map drawn `cellPixels` a cell, in
// `palette` (as groupsim_pictures.h numbers them). Throws
// std::invalid_argument for an output written as the run goes, and
// std::runtime_error when the picture library cannot be loaded.
void WriteRunOutput(const RunOutput& output, const SingleRun& run, OutputFile& file,
                    const std::string& comment, int cellPixels = GroupsimPanelCellPixels,
                    int palette = GroupsimPanelPalette);

}  // namespace groupsim::runs
