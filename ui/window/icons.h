#pragma once

#include <QIcon>

namespace groupsim::ui {

// The pictures of the Start and End buttons, 18 x 18 pixels, each with a
// normal and a greyed disabled look.
QIcon CheckMarkIcon();
QIcon OpenDoorIcon();

// The program's icon: a corner of the map, cells of the four group colours.
QIcon WindowIcon();

}  // namespace groupsim::ui
