// The page's side of the model, compiled to WebAssembly and called from the
// page's worker through the C functions at the end. One run at a time: its
// options are read as groupsim-cli reads them, it is carried out an agent
// or a round at a time, and what it leaves is handed out as text or as
// arrays in the module's memory.

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/group_grid.h"
#include "model/run_events.h"
#include "model/spatial_measures.h"
#include "runs/files/provenance.h"
#include "runs/options/model_options.h"
#include "runs/options/selection_options.h"
#include "runs/records/metrics_table.h"
#include "runs/records/run_outputs.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"
#include "web/session_answers.h"

namespace groupsim::web {
namespace {

using runs::SingleRun;

// What the page shows beside the map and the chart: the round and position
// boxes, and how often the chart's frame was drawn, which clears its columns.
class Boxes : public RunEvents {
public:
    void DrawChartFrame() override { ++ChartFrames; }
    void ShowRound(int n) override { Round = n; }
    void ShowPosition(int n) override { Position = n; }

    int Round = 0;
    int Position = 0;
    int ChartFrames = 0;
};

class PageSession : public SessionAnswers {
public:
    void ClearArguments() { arguments_.clear(); }
    // The whole argument, NULs included: cut at a NUL, the page's address
    // would run another value than the one it holds.
    void AddArgument(const char* argument, size_t length) { arguments_.emplace_back(argument, length); }

    // Reads the arguments as groupsim-cli reads its model options and seed.
    // Without a seed they are only checked; the page draws one to start.
    bool Prepare() {
        given_.reset();
        return Try([this] { given_ = runs::MakeRunRequest(runs::ParseRunArguments(arguments_)); });
    }

    // Sets up a run of the arguments last prepared; it stands before its first phase.
    bool Start() {
        return Try([this] {
            if (!given_ || !given_->Seed) throw std::logic_error("a run starts from arguments with a seed");
            run_.reset();
            const runs::RunRequest request = std::move(*given_);
            given_.reset();
            boxes_ = Boxes();
            log_.clear();
            // The measures of every round cost as much as the run; OutputText makes them when asked.
            run_ = std::make_unique<SingleRun>(request, SingleRun::Records{.Chart = true,
                                                                           .Log =
                                                                               [this](std::string_view line) {
                                                                                   log_ += line;
                                                                                   log_ += '\n';
                                                                               },
                                                                           .Watcher = &boxes_});
        });
    }

    // Visits up to `agents` agents, with `toRoundEnd` none after one that
    // ends a round or starts a phase; whether the run goes on.
    bool StepAgents(int agents, bool toRoundEnd) {
        const size_t rows = CountsRows();
        bool goesOn = !run_->Ended();
        for (int i = 0; i < agents && goesOn && !(toRoundEnd && CountsRows() != rows); ++i)
            goesOn = run_->StepAgent();
        return goesOn;
    }
    // The counts' rows so far: one for each phase start and each round.
    size_t CountsRows() const { return run_->Counts().Rows().size(); }
    bool StepRound() { return run_->StepRound(); }
    // Places the world of the first phase, so that it is on screen before the first agent moves.
    void EnterPhase() { run_->EnterPhase(); }
    void Stop() { run_->Stop(); }
    bool Ended() const { return run_->Ended(); }

    // The log's lines appended since the last call, each ended by a newline.
    const char* TakeLog() {
        taken_ = std::move(log_);
        log_.clear();
        return taken_.c_str();
    }

    const Boxes& Shown() const { return boxes_; }
    const World& CurrentWorld() const { return run_->CurrentWorld(); }

    // The group of every cell, column after column, 0 for an empty cell.
    const int32_t* Cells() {
        CopyGroups(run_->CurrentWorld(), grid_);
        return grid_.Groups.data();
    }
    const std::vector<GroupsimChartColumn>& ChartColumns() const { return run_->ChartColumns(); }

    // What the monitors show of the world as it stands, as the metrics file
    // writes it: the like share of all agents on the first line, then one
    // line a group, its count and its like share, separated by tabs.
    const char* Monitors() {
        const GroupGrid grid = run_->Groups();
        const SpatialMeasures measures =
            measurer_.Measure(grid.Width, grid.Height, run_->CurrentWorld().GroupCount, grid.Groups);
        std::vector<int> counts(measures.GroupLikeShare.size() + 1);
        for (const int32_t group : grid.Groups) ++counts[size_t(group)];
        return Text([&](std::ostream& out) {
            runs::WriteShare(out, measures.LikeShare);
            out << '\n';
            for (size_t g = 1; g < counts.size(); ++g) {
                out << counts[g] << '\t';
                runs::WriteShare(out, measures.GroupLikeShare[g - 1]);
                out << '\n';
            }
        });
    }

    // The counts' rows from the row `from` on, one a line: the phase (1 move,
    // 2 change), the round, the round's changes (-1 on round 0) and the count
    // of each group, separated by tabs.
    const char* CountsRowsFrom(size_t from) {
        return Text([&](std::ostream& out) {
            const std::vector<runs::CountsTable::Row>& rows = run_->Counts().Rows();
            for (size_t r = from; r < rows.size(); ++r) {
                out << rows[r].Phase << '\t' << rows[r].Round << '\t' << rows[r].Changes;
                for (const int count : rows[r].Counts) out << '\t' << count;
                out << '\n';
            }
        });
    }

    // The text of the output of RunOutputs()[index], which the page writes as text, of the run as it stands.
    const char* OutputText(size_t index) {
        const runs::RunOutput& output = runs::RunOutputs()[index];
        if (!(output.Needs & runs::NeedsMetrics))
            return Text([&](std::ostream& out) { runs::WriteRunText(output, *run_, out, Comment()); });
        // The measures of every round cost as much as the run: the run is made again with them, as far as it
        // went.
        SingleRun again(run_->Params(), run_->Seed(), {.Metrics = true});
        runs::MakeAgainTo(again, run_->Point());
        return Text([&](std::ostream& out) { runs::WriteRunText(output, again, out, Comment()); });
    }
    // The command that repeats the run.
    const char* Command() {
        return Text("groupsim-cli " + runs::ReproducingArguments(run_->Params(), run_->Seed()));
    }

private:
    std::string Comment() const { return runs::RunComment(run_->Params(), run_->Seed()); }

    std::vector<std::string> arguments_;
    std::optional<runs::RunRequest> given_;
    Boxes boxes_;
    std::string log_;
    std::string taken_;
    GroupGrid grid_;
    SpatialMeasurer measurer_;
    std::unique_ptr<SingleRun> run_;  // last: its log and screen are the members above
};

// The panel's selections, one a line: the option's name, the caption, the
// default item's index and the items, separated by tabs.
std::string PanelSelections() {
    std::string text;
    for (const runs::SelectionOption& option : runs::SelectionOptions()) {
        const Selection& selection = option.PanelSelection();
        text += std::string(option.Name.substr(2)) + '\t' + std::string(selection.Caption) + '\t' +
                std::to_string(WorldParams().*option.Field);
        for (const SelectionItem& item : selection.Items) text += '\t' + std::string(item.Caption);
        text += '\n';
    }
    return text;
}

// The names of the settings that the page's address takes, one a line.
std::string SettingNames() {
    std::string text;
    for (const runs::ModelOption& option : runs::ModelOptions())
        text += std::string(option.Name.substr(2)) + '\n';
    return text + "seed\n";
}

// A limit in plain digits, as a reader types it: 100000, not 1e+05.
std::string PlainNumber(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(int64_t(value));
    return runs::ShortestDecimal(value);
}

// The settings' text fields beside the panel, in their order, one a line:
// the option's name, its caption, whether it is a panel selection that
// takes other values too (1 or 0), the column's type, the default, the
// description, the least and the most value and whether the values stop
// short of the most (1 or 0), separated by tabs.
std::string SettingFields() {
    std::string text;
    for (const runs::ModelOption* option : runs::ModelFields()) {
        if (!option->Limits) continue;  // the page offers a selection by its radio group alone
        std::string label(option->Label);
        std::erase(label, '&');
        text += std::string(option->Name.substr(2)) + '\t' + label + '\t' +
                (option->Captions.empty() ? "0" : "1") + '\t' +
                std::string(runs::ColumnTypeName(option->Type)) + '\t' + std::string(option->Default) + '\t' +
                std::string(option->Description) + '\t' + PlainNumber(option->Limits->Least) + '\t' +
                PlainNumber(option->Limits->Most) + '\t' + (option->Limits->BelowMost ? "1" : "0") + '\n';
    }
    return text;
}

// Every setting's plain description, one a line: the option's name and the
// description, separated by a tab.
std::string SettingDescriptions() {
    std::string text;
    for (const runs::ModelOption& option : runs::ModelOptions())
        text += std::string(option.Name.substr(2)) + '\t' + std::string(option.Description) + '\n';
    return text;
}

// The outputs the page offers, one a line: the index of each in RunOutputs(),
// its name, the file name it is offered under, its format and media type, and
// "canvas" for a picture the page takes from its canvas of that name or
// "text" for one the module writes (OutputText), separated by tabs.
std::string PageOutputs() {
    std::string text;
    const std::span<const runs::RunOutput> outputs = runs::RunOutputs();
    for (size_t index = 0; index < outputs.size(); ++index) {
        const runs::RunOutput& output = outputs[index];
        if (!(output.WrittenBy & runs::ByPage)) continue;
        text += std::to_string(index) + '\t' + runs::PlainLabel(output) + '\t' +
                runs::DefaultFileName(output) + '\t' + std::string(output.Format.Name) + '\t' +
                std::string(output.Format.MediaType) + '\t' +
                (output.Writing == runs::RunOutputWriting::Picture ? "canvas" : "text") + '\n';
    }
    return text;
}

PageSession& Session() {
    static PageSession session;
    return session;
}

}  // namespace
}  // namespace groupsim::web

using groupsim::web::Session;

extern "C" {

EMSCRIPTEN_KEEPALIVE void groupsim_clear_arguments() { Session().ClearArguments(); }
EMSCRIPTEN_KEEPALIVE void groupsim_add_argument(const char* argument, size_t length) {
    Session().AddArgument(argument, length);
}
// 1 when the arguments make a run; 0, with groupsim_message, when they do not.
EMSCRIPTEN_KEEPALIVE int groupsim_prepare() { return Session().Prepare(); }
EMSCRIPTEN_KEEPALIVE int groupsim_start() { return Session().Start(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_message() { return Session().Message(); }

EMSCRIPTEN_KEEPALIVE int groupsim_step_agents(int agents, int toRoundEnd) {
    return Session().StepAgents(agents, toRoundEnd != 0);
}
EMSCRIPTEN_KEEPALIVE int groupsim_counts_rows() { return int(Session().CountsRows()); }
EMSCRIPTEN_KEEPALIVE int groupsim_step_round() { return Session().StepRound(); }
EMSCRIPTEN_KEEPALIVE void groupsim_enter_phase() { Session().EnterPhase(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_monitors() { return Session().Monitors(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_counts_rows_from(int from) {
    return Session().CountsRowsFrom(size_t(from));
}
EMSCRIPTEN_KEEPALIVE void groupsim_stop() { Session().Stop(); }
EMSCRIPTEN_KEEPALIVE int groupsim_ended() { return Session().Ended(); }
EMSCRIPTEN_KEEPALIVE const char* groupsim_take_log() { return Session().TakeLog(); }

EMSCRIPTEN_KEEPALIVE int groupsim_round() { return Session().Shown().Round; }
EMSCRIPTEN_KEEPALIVE int groupsim_position() { return Session().Shown().Position; }
EMSCRIPTEN_KEEPALIVE int groupsim_chart_frames() { return Session().Shown().ChartFrames; }
EMSCRIPTEN_KEEPALIVE int groupsim_width() { return Session().CurrentWorld().Width(); }
EMSCRIPTEN_KEEPALIVE int groupsim_height() { return Session().CurrentWorld().Height(); }
EMSCRIPTEN_KEEPALIVE int groupsim_population() { return Session().CurrentWorld().Population; }
EMSCRIPTEN_KEEPALIVE int groupsim_group_count() { return Session().CurrentWorld().GroupCount; }
EMSCRIPTEN_KEEPALIVE const int32_t* groupsim_cells() { return Session().Cells(); }
EMSCRIPTEN_KEEPALIVE int groupsim_chart_column_count() { return int(Session().ChartColumns().size()); }
// Each column is GroupsimChartColumn: the round, then the counts before and after it by group.
EMSCRIPTEN_KEEPALIVE const GroupsimChartColumn* groupsim_chart_columns() {
    return Session().ChartColumns().data();
}

EMSCRIPTEN_KEEPALIVE const char* groupsim_selections() {
    static const std::string selections = groupsim::web::PanelSelections();
    return selections.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* groupsim_setting_fields() {
    static const std::string fields = groupsim::web::SettingFields();
    return fields.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* groupsim_setting_descriptions() {
    static const std::string descriptions = groupsim::web::SettingDescriptions();
    return descriptions.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* groupsim_setting_names() {
    static const std::string names = groupsim::web::SettingNames();
    return names.c_str();
}

// The map's colours as 0xRRGGBB: index 0 an empty cell, then groups 1 to GroupsimMaxGroups.
EMSCRIPTEN_KEEPALIVE int groupsim_colour(int index) {
    static constexpr uint32_t colours[] = GROUPSIM_GROUP_COLOURS_RGB;
    return index >= 0 && index <= GroupsimMaxGroups ? int(colours[index]) : 0;
}

EMSCRIPTEN_KEEPALIVE const char* groupsim_outputs() {
    static const std::string outputs = groupsim::web::PageOutputs();
    return outputs.c_str();
}
// An index of groupsim_outputs of a "text" output.
EMSCRIPTEN_KEEPALIVE const char* groupsim_output_text(int index) {
    return Session().OutputText(size_t(index));
}
EMSCRIPTEN_KEEPALIVE const char* groupsim_command() { return Session().Command(); }
}
