#pragma once

#include <string_view>

namespace groupsim {

// Everything the model shows goes through these operations, called at fixed
// moments of a run. The window implements them on its controls; headless
// runs implement them without a screen.
class Display {
public:
    virtual ~Display() = default;

    virtual void DrawCell(int X, int Y) = 0;
    virtual void ClearMap() = 0;
    virtual void DrawMap() = 0;
    virtual void DrawChartFrame() = 0;
    virtual void DrawChartRound(int round) = 0;
    virtual void ShowRound(int n) = 0;
    virtual void ShowPosition(int n) = 0;
    virtual void AppendLog(std::string_view text) = 0;
};

// A display that shows nothing, for runs whose output is gathered otherwise.
class NullDisplay : public Display {
public:
    void DrawCell(int, int) override {}
    void ClearMap() override {}
    void DrawMap() override {}
    void DrawChartFrame() override {}
    void DrawChartRound(int) override {}
    void ShowRound(int) override {}
    void ShowPosition(int) override {}
    void AppendLog(std::string_view) override {}
};

}  // namespace groupsim
