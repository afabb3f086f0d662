// The order in which OperatingSystemOSX lists the applications for a file:
// the candidates as the system gave them, except that with two or more
// candidates the default application moves to the front, standing there once
// (and is added when it was not a candidate). A list of none or one stays as
// it is, and so does a longer list when there is no default.
//
//   orderWithDefaultFirst({"a", "b"}, "b")  ->  {"b", "a"}
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrune {

std::vector<std::string> orderWithDefaultFirst(std::vector<std::string> candidates,
                                               const std::optional<std::string>& defaultApplication);

}  // namespace kestrune
