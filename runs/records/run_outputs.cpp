/*
 * Describes in one table the outputs a run can have, and writes those that can be made from a
 * finished run. An entry ties a kind to its option, label, file format, needs, time of writing and
 * help text, with flags for where it is offered. Callers find an entry by its option or kind and
 * pass it to WriteRunOutput, which has PictureOutput draw a picture and leaves the rest to
 * WriteRunText.
 */
#include "runs/records/run_outputs.h"

#include <array>
#include <stdexcept>

#include "runs/records/picture_output.h"
#include "runs/records/world_csv.h"

namespace groupsim::runs {
namespace {

constexpr RunOutputFormat Csv{"CSV", ".csv", "CSV tables", "text/csv"};
constexpr RunOutputFormat Png{"PNG", ".png", "PNG pictures", "image/png"};
constexpr RunOutputFormat Gif{"GIF", ".gif", "GIF animations", "image/gif"};

// For outputs offered in all four places; the entries that lack one list their own flags instead.
constexpr unsigned Everywhere = ByCommand | ByWindow | ByModule | ByPage;

using enum RunOutputKind;
using enum RunOutputWriting;

// The entries must stand in the order of RunOutputKind, because RunOutputOf uses the kind as an
// index. A new kind therefore needs its entry at the same place here. An entry too many does not
// compile, but one too few leaves an empty entry at the end.
constexpr std::array<RunOutput, RunOutputCount> Outputs = {{
    {Counts, "--counts", "&counts", "counts", Csv, 0, Table, Everywhere,
     "write the group counts of every round as CSV"},
    {Metrics, "--metrics", "m&etrics", "metrics", Csv, NeedsMetrics, Table, Everywhere,
     "write the spatial measures of every round as CSV: like_share (the mean share of an agent's occupied "
     "Moore neighbours that hold its group), interface (the share of edge-adjacent pairs of agents whose "
     "groups differ), and per group its like share, its clusters (edge-connected, wrapped) and the largest "
     "one's size"},
    // The module gives the world as an array of the same groups.
    {WorldCsv, "--world-csv", "&world", "world", Csv, 0, LastWorld, Everywhere,
     "write the final world: one line per row Y = 1..H, the groups of X = 1..W, 0 for an empty cell"},
    {MapPng, "--map-png", "&map", "map_png", Png, NeedsPictures | NeedsChart, Picture, Everywhere,
     "write the map as the run leaves it, as a PNG picture"},
    {ChartPng, "--chart-png", "c&hart", "chart_png", Png, NeedsPictures | NeedsChart, Picture, Everywhere,
     "write the evolution chart as the run leaves it, as a PNG picture"},
    {Animation, "--animation", "&animation", "animation", Gif, NeedsPictures | NeedsWatching, AsItGoes,
     ByCommand | ByWindow | ByModule,
     "write the run as a looping animated GIF: the map and the chart side by side at each phase's start "
     "and each round's end"},
    {Events, "--events", "&events", "events", Csv, NeedsWatching, AsItGoes, ByCommand | ByModule,
     "write every agent's decision as CSV, a row as it happens: "
     "phase,round,position,agent,x_before,y_before,x_after,y_after, group_before,group_after for each agent "
     "that moved or changed group"},
    {Worlds, "--worlds", "w&orlds", "", Csv, NeedsWatching, AsItGoes, ByCommand,
     "write the world between rounds as CSV: at each phase's start (round 0), after every K-th round and at "
     "each phase's end, a line per row: phase,round,y,x1,...,xW (groups as --world-csv has them); a FILE "
     "ending in .nc gets the same worlds as NetCDF-4: an int8 variable group over (round, y, x), with phase "
     "and round along its first dimension"},
}};

}  // namespace

std::span<const RunOutput> RunOutputs() { return Outputs; }

const RunOutput& RunOutputOf(RunOutputKind kind) { return Outputs[size_t(kind)]; }

// The option must match in full, dashes included: "--counts" is found, "counts" gives null. The
// pointer leads into the constant table, so it stays valid for the whole run of the program.
const RunOutput* FindRunOutput(std::string_view option) {
    for (const RunOutput& output : Outputs)
        if (output.Option == option) return &output;
    return nullptr;
}

// The table's labels carry an "&" inside the word, as in "m&etrics", which becomes "metrics" here.
std::string PlainLabel(const RunOutput& output) {
    std::string label;
    for (char c : output.Label)
        if (c != '&') label += c;
    return label;
}

// "c&hart" with the PNG format gives "chart.png".
std::string DefaultFileName(const RunOutput& output) {
    return PlainLabel(output) + std::string(output.Format.Extension);
}

// Only the three kinds named here can be written as text from a finished run; any other throws
// before anything is written. The final world takes no comment line, so `comment` goes unused for
// it.
void WriteRunText(const RunOutput& output, const SingleRun& run, std::ostream& out,
                  const std::string& comment) {
    if (output.Kind == Counts)
        run.Counts().WriteCsv(out, comment);
    else if (output.Kind == Metrics)
        run.Metrics().WriteCsv(out, comment);
    else if (output.Kind == WorldCsv)
        WriteWorldCsv(out, run.Groups());
    else
        throw std::invalid_argument(std::string(output.Option) + " is not written as text from the run");
}

void WriteRunOutput(const RunOutput& output, const SingleRun& run, OutputFile& file,
                    const std::string& comment, int cellPixels, int palette) {
    // Outputs written as the run goes also take the other branch and end in WriteRunText's
    // exception, since their rows or frames had to be taken during the run.
    if (output.Writing == Picture) {
        const bool map = output.Kind == MapPng;
        // Exactly one of the two files is set, so the library draws one picture and an error names
        // that picture's option alone.
        PictureOutput(map ? &file : nullptr, map ? nullptr : &file, cellPixels, palette)
            .Write(run.CurrentWorld(), run.ChartColumns());
    } else {
        WriteRunText(output, run, file.Stream(), comment);
    }
}

}  // namespace groupsim::runs
