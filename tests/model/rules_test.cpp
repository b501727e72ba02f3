#include "model/rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace d2s {
namespace {

// Every value of an enum from 0 to `last` has a word of its own, and the
// word gives the value back; `shared` is a value whose word is also the
// word of an earlier one.
template <typename Enum, typename Name, typename Named>
void ExpectRoundTrip(Enum last, Name name, Named named, std::set<Enum> shared = {}) {
  std::set<std::string> words;
  for (int i = 0; i <= static_cast<int>(last); ++i) {
    const auto value = static_cast<Enum>(i);
    const std::string word(name(value));
    SCOPED_TRACE(word);
    EXPECT_FALSE(word.empty());
    const auto back = named(word);
    ASSERT_TRUE(back.has_value());
    if (shared.count(value) != 0) {
      EXPECT_LT(static_cast<int>(*back), i);
      EXPECT_EQ(name(*back), word);
    } else {
      EXPECT_EQ(*back, value);
      EXPECT_TRUE(words.insert(word).second);
    }
  }
}

TEST(RuleWords, EachValueHasAWordThatNamesIt) {
  ExpectRoundTrip(ValueType::kLast, TypeName, TypeNamed);
  ExpectRoundTrip(Comparison::kLast, ComparisonName, ComparisonNamed);
  ExpectRoundTrip(Operator::kLast, OperatorName, OperatorNamed, {Operator::kNegate});
  // A program file has every aggregate function but the last, kStdev.
  ExpectRoundTrip(Aggregate::kMean, AggregateWord, AggregateOfWord);
}

TEST(RuleWords, OtherWordsNameNothing) {
  for (const char* word : {"", "Number", "number ", "int", "=="}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(TypeNamed(word));
    EXPECT_FALSE(ComparisonNamed(word));
    EXPECT_FALSE(OperatorNamed(word));
    EXPECT_FALSE(AggregateOfWord(word));
  }
  EXPECT_EQ(OperatorNamed("-"), Operator::kSubtract);
  EXPECT_FALSE(OperatorNamed("count"));
  EXPECT_FALSE(AggregateOfWord("cat"));
  EXPECT_FALSE(AggregateOfWord("stdev"));
  EXPECT_FALSE(AggregateOfWord("COUNT"));
  EXPECT_FALSE(ComparisonNamed("=>"));
}

}  // namespace
}  // namespace d2s
