#include "ui/drawing/font_substitutes.h"

#include <QFont>
#include <QString>
#include <array>
#include <utility>

namespace groupsim::ui {
namespace {

using Substitute = std::pair<const char*, const char*>;

// Families as the layout names them, and the faces that stand in for them:
// the IPA faces have the same proportional and fixed-pitch Japanese designs,
// Liberation Serif the same metrics as the serif it replaces, and DejaVu the
// nearest of the installed faces to the heavy sans and the book serif.
constexpr std::array<Substitute, 5> Substitutes = {{
    {"ＭＳ Ｐゴシック", "IPAPGothic"},
    {"ＭＳ ゴシック", "IPAGothic"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial Black", "DejaVu Sans"},
    {"Georgia", "DejaVu Serif"},
}};

}  // namespace

void RegisterFontSubstitutes() {
    for (const auto& [family, face] : Substitutes)
        QFont::insertSubstitution(QString::fromUtf8(family), QString::fromUtf8(face));
}

}  // namespace groupsim::ui
