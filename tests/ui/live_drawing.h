#pragma once

#include "drawing_display.h"

namespace groupsim::testing {

// The window's drawing without its text boxes and memo.
class LiveDrawing : public ui::DrawingDisplay {
public:
    using DrawingDisplay::DrawingDisplay;
    void ShowRound(int) override {}
    void ShowPosition(int) override {}
    void AppendLog(std::string_view) override {}
};

}  // namespace groupsim::testing
