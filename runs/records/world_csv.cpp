#include "runs/records/world_csv.h"

#include <charconv>
#include <string>

namespace groupsim::runs {

void WriteWorldCsv(std::ostream& out, const GroupGrid& grid) {
    std::string line;
    for (int y = 1; y <= grid.Height; ++y) {
        line.clear();
        for (int x = 1; x <= grid.Width; ++x) {
            char number[12];
            const auto end = std::to_chars(number, number + sizeof number, grid.At(x, y)).ptr;
            if (x > 1) line += ',';
            line.append(number, end);
        }
        line += '\n';
        out << line;
    }
}

}  // namespace groupsim::runs
