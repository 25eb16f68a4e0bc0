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

constexpr unsigned Everywhere = ByCommand | ByWindow | ByModule | ByPage;

using enum RunOutputKind;
using enum RunOutputWriting;

constexpr std::array<RunOutput, RunOutputCount> Outputs = {{
    {Counts, "--counts", "&counts", "counts", Csv, 0, Table, Everywhere},
    {Metrics, "--metrics", "m&etrics", "metrics", Csv, NeedsMetrics, Table, Everywhere},
    // The module gives the world as an array of the same groups.
    {WorldCsv, "--world-csv", "&world", "world", Csv, 0, LastWorld, Everywhere},
    {MapPng, "--map-png", "&map", "map_png", Png, NeedsPictures | NeedsChart, Picture, Everywhere},
    {ChartPng, "--chart-png", "c&hart", "chart_png", Png, NeedsPictures | NeedsChart, Picture, Everywhere},
    {Animation, "--animation", "&animation", "animation", Gif, NeedsPictures | NeedsWatching, AsItGoes,
     ByCommand | ByWindow | ByModule},
    {Events, "--events", "&events", "events", Csv, NeedsWatching, AsItGoes, ByCommand | ByModule},
    {Worlds, "--worlds", "w&orlds", "", Csv, NeedsWatching, AsItGoes, ByCommand},
}};

}  // namespace

std::span<const RunOutput> RunOutputs() { return Outputs; }

const RunOutput& RunOutputOf(RunOutputKind kind) { return Outputs[size_t(kind)]; }

const RunOutput* FindRunOutput(std::string_view option) {
    for (const RunOutput& output : Outputs)
        if (output.Option == option) return &output;
    return nullptr;
}

std::string PlainLabel(const RunOutput& output) {
    std::string label;
    for (char c : output.Label)
        if (c != '&') label += c;
    return label;
}

std::string DefaultFileName(const RunOutput& output) {
    return PlainLabel(output) + std::string(output.Format.Extension);
}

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
                    const std::string& comment, int cellPixels) {
    if (output.Writing == Picture) {
        const bool map = output.Kind == MapPng;
        PictureOutput(map ? &file : nullptr, map ? nullptr : &file, cellPixels)
            .Write(run.CurrentWorld(), run.ChartColumns());
    } else {
        WriteRunText(output, run, file.Stream(), comment);
    }
}

}  // namespace groupsim::runs
