#include "model/rules.h"

#include <algorithm>
#include <array>

#include "model/program.h"
#include "model/text.h"

namespace d2s {

std::string_view TypeName(ValueType type) {
  switch (type) {
    case ValueType::kNumber:
      return "number";
    case ValueType::kUnsigned:
      return "unsigned";
    case ValueType::kFloat:
      return "float";
    case ValueType::kSymbol:
      return "symbol";
  }
  return {};
}

std::string_view ComparisonName(Comparison op) {
  switch (op) {
    case Comparison::kLess:
      return "<";
    case Comparison::kLessOrEqual:
      return "<=";
    case Comparison::kEqual:
      return "=";
    case Comparison::kNotEqual:
      return "!=";
    case Comparison::kGreaterOrEqual:
      return ">=";
    case Comparison::kGreater:
      return ">";
  }
  return {};
}

OperatorClass ClassOf(Operator op) {
  switch (op) {
    case Operator::kAdd:
    case Operator::kSubtract:
    case Operator::kMultiply:
    case Operator::kDivide:
    case Operator::kPower:
    case Operator::kNegate:
      return OperatorClass::kArithmetic;
    case Operator::kMin:
    case Operator::kMax:
      return OperatorClass::kMinMax;
    case Operator::kModulo:
    case Operator::kBitAnd:
    case Operator::kBitOr:
    case Operator::kBitXor:
    case Operator::kShiftLeft:
    case Operator::kShiftRight:
    case Operator::kBitNot:
    case Operator::kLogicalAnd:
    case Operator::kLogicalOr:
    case Operator::kLogicalNot:
      return OperatorClass::kIntegral;
    case Operator::kCat:
    case Operator::kStrlen:
    case Operator::kSubstr:
    case Operator::kOrd:
    case Operator::kToString:
    case Operator::kToNumber:
    case Operator::kToFloat:
    case Operator::kToUnsigned:
      return OperatorClass::kFunctor;
  }
  return OperatorClass::kFunctor;
}

std::string_view OperatorName(Operator op) {
  switch (op) {
    case Operator::kAdd:
      return "+";
    case Operator::kSubtract:
    case Operator::kNegate:
      return "-";
    case Operator::kMultiply:
      return "*";
    case Operator::kDivide:
      return "/";
    case Operator::kModulo:
      return "%";
    case Operator::kPower:
      return "^";
    case Operator::kBitAnd:
      return "band";
    case Operator::kBitOr:
      return "bor";
    case Operator::kBitXor:
      return "bxor";
    case Operator::kShiftLeft:
      return "bshl";
    case Operator::kShiftRight:
      return "bshr";
    case Operator::kBitNot:
      return "bnot";
    case Operator::kLogicalAnd:
      return "land";
    case Operator::kLogicalOr:
      return "lor";
    case Operator::kLogicalNot:
      return "lnot";
    case Operator::kMin:
      return "min";
    case Operator::kMax:
      return "max";
    case Operator::kCat:
      return "cat";
    case Operator::kStrlen:
      return "strlen";
    case Operator::kSubstr:
      return "substr";
    case Operator::kOrd:
      return "ord";
    case Operator::kToString:
      return "to_string";
    case Operator::kToNumber:
      return "to_number";
    case Operator::kToFloat:
      return "to_float";
    case Operator::kToUnsigned:
      return "to_unsigned";
  }
  return {};
}

int BindingLevel(Operator op) {
  switch (op) {
    case Operator::kLogicalOr:
      return 1;
    case Operator::kLogicalAnd:
      return 3;
    case Operator::kBitOr:
      return 4;
    case Operator::kBitXor:
      return 5;
    case Operator::kBitAnd:
      return 6;
    case Operator::kShiftLeft:
    case Operator::kShiftRight:
      return 7;
    case Operator::kAdd:
    case Operator::kSubtract:
      return 8;
    case Operator::kMultiply:
    case Operator::kDivide:
    case Operator::kModulo:
      return 9;
    case Operator::kPower:
    case Operator::kNegate:
    case Operator::kBitNot:
    case Operator::kLogicalNot:
    case Operator::kMin:
    case Operator::kMax:
    case Operator::kCat:
    case Operator::kStrlen:
    case Operator::kSubstr:
    case Operator::kOrd:
    case Operator::kToString:
    case Operator::kToNumber:
    case Operator::kToFloat:
    case Operator::kToUnsigned:
      return 0;
  }
  return 0;
}

bool ContinuesChain(Operator op, Operator first) {
  auto infix = [](Operator o) {
    return BindingLevel(o) != 0 && o != Operator::kLogicalOr && o != Operator::kLogicalAnd &&
           o != Operator::kBitXor;
  };
  return infix(op) && infix(first) && BindingLevel(op) == BindingLevel(first);
}

namespace {

// The two spellings of each aggregate function, in the enum's order.
struct AggregateSpelling {
  Aggregate aggregate;
  std::string_view sql;
  std::string_view word;
};
constexpr std::array<AggregateSpelling, 6> kAggregateSpellings{{
    {Aggregate::kCount, "COUNT", "count"},
    {Aggregate::kSum, "SUM", "sum"},
    {Aggregate::kMin, "MIN", "min"},
    {Aggregate::kMax, "MAX", "max"},
    {Aggregate::kMean, "AVG", "mean"},
    {Aggregate::kStdev, "STDEV", "stdev"},
}};
static_assert(static_cast<std::size_t>(Aggregate::kStdev) + 1 == kAggregateSpellings.size());

constexpr bool SpellingsInOrder() {
  for (std::size_t k = 0; k < kAggregateSpellings.size(); ++k) {
    if (static_cast<std::size_t>(kAggregateSpellings[k].aggregate) != k) return false;
  }
  return true;
}
static_assert(SpellingsInOrder());

}  // namespace

std::string_view AggregateName(Aggregate aggregate) {
  return kAggregateSpellings[static_cast<std::size_t>(aggregate)].sql;
}

std::string_view AggregateWord(Aggregate aggregate) {
  return kAggregateSpellings[static_cast<std::size_t>(aggregate)].word;
}

Position Program::PlaceOf(std::uint32_t offset) const {
  const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  const std::uint32_t start = after == lineStarts.begin() ? 0 : *(after - 1);
  const std::int64_t line = after == lineStarts.begin() ? 1 : after - lineStarts.begin();
  // Columns count characters.
  const std::size_t end = std::min<std::size_t>(offset, source.size());
  const std::int64_t column =
      1 +
      static_cast<std::int64_t>(
          start < end ? CharacterCount(std::string_view(source).substr(start, end - start)) : 0);
  return Position{line, column};
}

}  // namespace d2s
