// Writes the manual page of groupsim-cli from its template, with the model
// options' synopsis and entries made from their rows.
//     groupsim-write-man-page TEMPLATE PAGE

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "runs/options/manual_entries.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: groupsim-write-man-page TEMPLATE PAGE\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        std::stringstream manualTemplate;
        manualTemplate << in.rdbuf();
        const std::string page = groupsim::runs::FilledManualPage(manualTemplate.str());
        std::ofstream out(argv[2], std::ios::binary);
        out << page;
        out.close();
        if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << "groupsim-write-man-page: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
