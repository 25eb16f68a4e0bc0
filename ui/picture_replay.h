#pragma once

#include <QImage>

#include "groupsim_pictures.h"

namespace groupsim::ui {

struct Pictures {
    QImage Map;
    QImage Chart;
};

// The map and the chart as a run that ended with the request's world left
// them: a full redraw of the final world is what the map shows, since every
// step redraws the cells it changed; the chart is its frame with the recorded
// columns drawn over it in order.
Pictures ReplayPictures(const GroupsimPictureRequest& request);

}  // namespace groupsim::ui
