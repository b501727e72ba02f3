#pragma once

#include <cstdint>
#include <string>

namespace d2s::bench {

// A schema and a rules file of realistic shape: joins over shared variables,
// constants, comparisons, negated atoms, SUBTOTAL with grouping and
// aggregates, several rules per head, and derived predicates used in bodies.
struct GeneratedProgram {
  std::string schema;
  std::string rules;
};

GeneratedProgram GenerateProgram(std::uint32_t ruleCount, std::uint32_t tableCount,
                                 std::uint32_t seed = 1);

// A program file of the same shape: declarations of number columns, joins,
// constants, comparisons, negated atoms, sums over an atom with an outer
// variable, several rules per head, derived relations in bodies; variables
// are named "_A", ... so that one used once is no warning.
std::string GenerateProgramFile(std::uint32_t ruleCount, std::uint32_t tableCount,
                                std::uint32_t seed = 1);

}  // namespace d2s::bench
