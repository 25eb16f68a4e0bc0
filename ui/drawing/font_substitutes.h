#pragma once

namespace groupsim::ui {

// The drawing code asks for the font families it was designed with; this
// maps each to the installed face that comes nearest. Safe to call again.
void RegisterFontSubstitutes();

}  // namespace groupsim::ui
