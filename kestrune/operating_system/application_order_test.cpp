/*
 * Runs a table of candidate lists through orderWithDefaultFirst and compares the whole resulting
 * order, with lists on both sides of the two-candidate limit.
 */
#include "kestrune/operating_system/application_order.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::string>;

// A single candidate is returned as it is even when the default is another application, while two
// without the default grow to three.
TEST(ApplicationOrder, DefaultFirstOnlyForTwoOrMoreCandidates) {
  struct Case {
    const char* name;
    List candidates;
    std::optional<std::string> defaultApplication;
    List expected;
  } cases[] = {
      {"default second", {"a", "d"}, "d", {"d", "a"}},
      {"default already first", {"d", "a"}, "d", {"d", "a"}},
      {"default twice among three", {"a", "d", "d"}, "d", {"d", "a"}},
      {"default missing from two", {"a", "b"}, "d", {"d", "a", "b"}},
      {"other repeated entries stay", {"a", "b", "a", "d"}, "d", {"d", "a", "b", "a"}},
      {"one candidate, another default", {"a"}, "d", {"a"}},
      {"no candidate, a default", {}, "d", {}},
      {"two candidates, no default", {"b", "a"}, std::nullopt, {"b", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kestrune::orderWithDefaultFirst(c.candidates, c.defaultApplication), c.expected);
  }
}

}  // namespace
