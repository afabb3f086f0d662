/*
 * Puts the default application first by erasing every entry equal to it and inserting it once, so
 * a, d, d with default d gives d, a.
 */
#include "kestrune/operating_system/application_order.h"

#include <algorithm>

namespace kestrune {

std::vector<std::string> orderWithDefaultFirst(std::vector<std::string> candidates,
                                               const std::optional<std::string>& defaultApplication) {
  if (candidates.size() < 2 || !defaultApplication) return candidates;
  std::erase(candidates, *defaultApplication);
  candidates.insert(candidates.begin(), *defaultApplication);
  return candidates;
}

}  // namespace kestrune
