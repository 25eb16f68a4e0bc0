/*
 * Turns the display events it overrides into entries of one list, so a test can compare drawings,
 * counters and log lines by their place in the sequence. PhaseStarted, AgentActed and
 * RoundFinished are not overridden and leave no entry of their own.
 */
#pragma once

#include <string>
#include <vector>

#include "model/run_events.h"

namespace groupsim::testing {

// Remembers every display call in order, so that tests can read back what a
// run showed and when.
class RecordingDisplay : public RunEvents {
public:
    enum class Op {
        DrawCell,
        ClearMap,
        DrawMap,
        DrawChartFrame,
        DrawChartRound,
        ShowRound,
        ShowPosition,
        AppendLog
    };
    struct Call {
        Op What;
        // DrawCell fills both numbers; the round and position calls fill A only. What a call does
        // not carry stays 0.
        int A = 0, B = 0;
        std::string Text;
    };

    void DrawCell(int X, int Y) override { Record(Op::DrawCell, X, Y); }
    void ClearMap() override { Record(Op::ClearMap); }
    void DrawMap() override { Record(Op::DrawMap); }
    void DrawChartFrame() override { Record(Op::DrawChartFrame); }
    void DrawChartRound(int round) override { Record(Op::DrawChartRound, round); }
    void ShowRound(int n) override { Record(Op::ShowRound, n); }
    void ShowPosition(int n) override { Record(Op::ShowPosition, n); }
    // Copies the text, since a string_view may not outlive the call.
    void AppendLog(std::string_view text) override { Record(Op::AppendLog, 0, 0, std::string(text)); }

    // Keeps the order of the lines but drops their place among the drawing calls; read `calls` for
    // that.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        for (const Call& call : calls)
            if (call.What == Op::AppendLog) lines.push_back(call.Text);
        return lines;
    }

    std::vector<Call> calls;

private:
    void Record(Op what, int a = 0, int b = 0, std::string text = {}) {
        calls.push_back(Call{what, a, b, std::move(text)});
    }
};

}  // namespace groupsim::testing
