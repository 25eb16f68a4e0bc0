#pragma once

#include <string>
#include <string_view>

namespace groupsim::runs {

// The SHA-256 digest of `data` (FIPS 180-4) in lowercase hexadecimal, as
// sha256sum prints it: what names a scenario file by its content.
std::string Sha256Hex(std::string_view data);

}  // namespace groupsim::runs
