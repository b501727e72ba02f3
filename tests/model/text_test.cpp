#include "model/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace d2s {
namespace {

bool AnyTwoSame(const std::vector<std::string>& texts) {
  return AnyTwoSameInAnyCase(texts.size(),
                             [&](std::size_t k) { return std::string_view(texts[k]); });
}

TEST(AnyTwoSameInAnyCase, ByTheCaseOfAsciiLetters) {
  const struct {
    std::vector<std::string> texts;
    bool same;
  } cases[] = {
      {{}, false},
      {{"emp"}, false},
      {{"emp", "Emp"}, true},
      {{"emp", "em", "emp ", "EMPTY", ""}, false},
      {{"ABC", "abd", "x", "aBc"}, true},
      // Only ASCII letters have a case: Windows-1250's capital and small
      // C with caron stay apart.
      {{"\xC8x", "\xE8x"}, false},
      {{std::string("a\0b", 3), std::string("A\0b", 3)}, true},
      // Two texts of one hash (FNV-1a of the lower case) are told apart,
      // and a third of that hash is found the same as one of them.
      {{"glbvs", "b", "YACXA"}, false},
      {{"glbvs", "yacxa", "GlbVs"}, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnyTwoSame(c.texts), c.same) << ::testing::PrintToString(c.texts);
}

TEST(AnyTwoSameInAnyCase, ManyNames) {
  std::vector<std::string> names;
  for (int k = 0; k < 200000; ++k)
    names.push_back(Numbered("n", k));
  EXPECT_FALSE(AnyTwoSame(names));
  names.push_back("N123456");
  EXPECT_TRUE(AnyTwoSame(names));
}

}  // namespace
}  // namespace d2s
