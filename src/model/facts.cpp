#include "model/facts.h"

#include <charconv>
#include <cmath>

namespace d2s {

namespace {

bool ReadInteger(std::string_view digits, std::int64_t& value) {
  const char* const end = digits.data() + digits.size();
  const auto result = std::from_chars(digits.data(), end, value);
  return !digits.empty() && result.ec == std::errc() && result.ptr == end;
}

bool ReadFloat(std::string_view digits, double& value) {
  const char* const end = digits.data() + digits.size();
  const auto result = std::from_chars(digits.data(), end, value);
  return !digits.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The classic pair's number: digits with a sign or none, and a decimal
// comma or point with digits after it.
bool ReadClassicNumber(std::string_view field, FieldValue& value) {
  std::size_t i = field.starts_with('-') || field.starts_with('+') ? 1 : 0;
  const std::size_t digits = i;
  while (i < field.size() && field[i] >= '0' && field[i] <= '9')
    ++i;
  if (i == digits) return false;
  const std::string_view unsigned_ = field.substr(field[0] == '+' ? 1 : 0);
  if (i == field.size()) {
    if (ReadInteger(unsigned_, value.integer)) {
      value.kind = FieldValue::Kind::kInteger;
      return true;
    }
    value.kind = FieldValue::Kind::kFloat;
    return ReadFloat(unsigned_, value.real);
  }
  if ((field[i] != ',' && field[i] != '.') || i + 1 == field.size()) return false;
  for (std::size_t k = i + 1; k < field.size(); ++k) {
    if (field[k] < '0' || field[k] > '9') return false;
  }
  std::string number(unsigned_);
  number[i - (field.size() - unsigned_.size())] = '.';
  value.kind = FieldValue::Kind::kFloat;
  return ReadFloat(number, value.real);
}

}  // namespace

bool ReadField(std::string_view field, const ValueType* type, FieldValue& value) {
  value.text = field;
  if (type == nullptr) {
    if (!field.empty() && ReadClassicNumber(field, value)) return true;
    value.kind = FieldValue::Kind::kText;
    return true;
  }
  const std::string_view digits = field.substr(field.starts_with('+') ? 1 : 0);
  switch (*type) {
    case ValueType::kNumber:
    case ValueType::kUnsigned:
      value.kind = FieldValue::Kind::kInteger;
      return ReadInteger(digits, value.integer) &&
             (*type == ValueType::kNumber || value.integer >= 0);
    case ValueType::kFloat:
      value.kind = FieldValue::Kind::kFloat;
      return ReadFloat(digits, value.real);
    case ValueType::kSymbol:
      value.kind = FieldValue::Kind::kText;
      return true;
  }
  return false;
}

}  // namespace d2s
