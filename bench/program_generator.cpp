#include "program_generator.h"

#include <algorithm>
#include <vector>

namespace d2s::bench {

namespace {

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t operator()(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % bound;
  }

 private:
  std::uint32_t state_;
};

const char* const kVariables[] = {"A", "B", "C", "D", "E", "F", "G", "H", "K", "L", "M", "N"};
constexpr std::uint32_t kVariableCount = 12;

}  // namespace

GeneratedProgram GenerateProgram(std::uint32_t ruleCount, std::uint32_t tableCount,
                                 std::uint32_t seed) {
  Random random(seed);
  GeneratedProgram program;

  std::vector<std::uint32_t> arity(tableCount);
  for (std::uint32_t t = 0; t < tableCount; ++t) {
    arity[t] = 3 + random(4);
    program.schema += "table" + std::to_string(t) + "(";
    for (std::uint32_t c = 0; c < arity[t]; ++c) {
      program.schema += (c ? ", col" : "col") + std::to_string(c);
    }
    program.schema += ")\r\n";
  }

  // About three rules per head; a head's arity is fixed by its first rule.
  const std::uint32_t headCount = std::max<std::uint32_t>(1, ruleCount / 3);
  std::vector<std::uint32_t> headArity(headCount, 0);
  auto atom = [&](std::uint32_t table, std::uint32_t& nextVar, bool constant) {
    std::string text = "table" + std::to_string(table) + "(";
    for (std::uint32_t c = 0; c < arity[table]; ++c) {
      if (c) text += ", ";
      if (constant && c == arity[table] - 1) {
        text += 'v';
        text += std::to_string(random(100));
      } else if (c == 0 && nextVar > 0) {
        text += kVariables[random(
            std::min(nextVar, kVariableCount))];  // a join on a variable seen before
      } else {
        text += kVariables[nextVar++ % kVariableCount];
      }
    }
    return text + ")";
  };

  for (std::uint32_t r = 0; r < ruleCount; ++r) {
    const std::uint32_t head = random(headCount);
    std::uint32_t nextVar = 0;
    std::string body;
    const bool subtotal = random(10) == 0;
    if (subtotal) {
      body = "SUBTOTAL(" + atom(random(tableCount), nextVar, false) + ", [A], [sum(C, S)])";
      if (headArity[head] == 0) headArity[head] = 2;
      std::string rule = "h" + std::to_string(head) + "(A, S) :- " + body + ".\r\n";
      if (headArity[head] != 2) rule = "s" + std::to_string(r) + "(A, S) :- " + body + ".\r\n";
      program.rules += rule;
      continue;
    }
    const std::uint32_t atoms = 1 + random(4);
    for (std::uint32_t a = 0; a < atoms; ++a) {
      if (a) body += ",\r\n    ";
      if (a > 0 && head > 0 && random(6) == 0 && headArity[head - 1] != 0) {
        // A derived predicate of an earlier head.
        body += "h" + std::to_string(head - 1) + "(";
        for (std::uint32_t c = 0; c < headArity[head - 1]; ++c) {
          body += (c ? ", " : "") +
                  std::string(kVariables[random(std::clamp(nextVar, 1u, kVariableCount))]);
        }
        body += ")";
      } else {
        body += atom(random(tableCount), nextVar, random(4) == 0);
      }
    }
    const std::uint32_t positiveVars = std::min(nextVar, kVariableCount);
    if (random(3) == 0)
      body += ", " + std::string(kVariables[random(std::min(nextVar, kVariableCount))]) + " > 5000";
    if (random(4) == 0) body += ", not " + atom(random(tableCount), nextVar, false);
    // Only a variable of a plain atom: one of the negated atom's own would
    // be bound by nothing here.
    if (random(8) == 0) body += ", not(" + std::string(kVariables[random(positiveVars)]) + " = x)";

    if (headArity[head] == 0) headArity[head] = 1 + random(std::min(3u, positiveVars));
    std::string args;
    for (std::uint32_t c = 0; c < headArity[head]; ++c) {
      args += (c ? ", " : "") + std::string(kVariables[random(positiveVars)]);
    }
    program.rules += "h" + std::to_string(head) + "(" + args + ") :- " + body + ".\r\n";
  }
  return program;
}

std::string GenerateProgramFile(std::uint32_t ruleCount, std::uint32_t tableCount,
                                std::uint32_t seed) {
  Random random(seed);
  std::string text;
  std::vector<std::uint32_t> arity(tableCount);
  for (std::uint32_t t = 0; t < tableCount; ++t) {
    arity[t] = 3 + random(4);
    text += ".decl table" + std::to_string(t) + "(";
    for (std::uint32_t c = 0; c < arity[t]; ++c)
      text += (c ? ", col" : "col") + std::to_string(c) + ": number";
    text += ")\n.input table" + std::to_string(t) + "\n";
  }
  auto variable = [](std::uint32_t v) { return std::string("_") + kVariables[v]; };
  const std::uint32_t headCount = std::max<std::uint32_t>(1, ruleCount / 3);
  std::vector<std::uint32_t> headArity(headCount, 0);
  std::vector<std::uint32_t> sums;  // the rules that became relations of their own
  auto atom = [&](std::uint32_t table, std::uint32_t& nextVar, bool constant) {
    std::string atomText = "table" + std::to_string(table) + "(";
    for (std::uint32_t c = 0; c < arity[table]; ++c) {
      if (c) atomText += ", ";
      if (constant && c == arity[table] - 1) {
        atomText += std::to_string(random(100));
      } else if (c == 0 && nextVar > 0) {
        atomText += variable(random(std::min(nextVar, kVariableCount)));
      } else {
        atomText += variable(nextVar++ % kVariableCount);
      }
    }
    return atomText + ")";
  };
  std::string rules;
  for (std::uint32_t r = 0; r < ruleCount; ++r) {
    const std::uint32_t head = random(headCount);
    std::uint32_t nextVar = 0;
    if (random(10) == 0) {
      // The sum of a column per value of the first: an aggregate over an
      // atom that reads the rule's variable.
      const std::uint32_t table = random(tableCount);
      std::string outer = atom(table, nextVar, false);
      nextVar = 0;
      std::string inner = atom(table, nextVar, false);
      std::string name = "h" + std::to_string(head);
      if (headArity[head] == 0) headArity[head] = 2;
      if (headArity[head] != 2) {
        name = "s" + std::to_string(r);
        sums.push_back(r);
      }
      rules += name + "(_A, _S) :- " + outer + ", _S = sum _C : { " + inner + " }.\n";
      continue;
    }
    std::string body;
    const std::uint32_t atoms = 1 + random(4);
    for (std::uint32_t a = 0; a < atoms; ++a) {
      if (a) body += ",\n    ";
      if (a > 0 && head > 0 && random(6) == 0 && headArity[head - 1] != 0) {
        body += "h" + std::to_string(head - 1) + "(";
        for (std::uint32_t c = 0; c < headArity[head - 1]; ++c)
          body += (c ? ", " : "") + variable(random(std::clamp(nextVar, 1u, kVariableCount)));
        body += ")";
      } else {
        body += atom(random(tableCount), nextVar, random(4) == 0);
      }
    }
    const std::uint32_t positiveVars = std::min(nextVar, kVariableCount);
    if (random(3) == 0) body += ", " + variable(random(positiveVars)) + " > 5000";
    if (random(4) == 0) {
      // A negated atom of variables bound before, or "_".
      const std::uint32_t table = random(tableCount);
      body += ", !table" + std::to_string(table) + "(";
      for (std::uint32_t c = 0; c < arity[table]; ++c)
        body += (c ? ", " : "") + (random(2) ? variable(random(positiveVars)) : std::string("_"));
      body += ")";
    }
    if (random(8) == 0) body += ", " + variable(random(positiveVars)) + " != 0";
    if (headArity[head] == 0) headArity[head] = 1 + random(std::min(3u, positiveVars));
    std::string args;
    for (std::uint32_t c = 0; c < headArity[head]; ++c)
      args += (c ? ", " : "") + variable(random(positiveVars));
    rules += "h" + std::to_string(head) + "(" + args + ") :- " + body + ".\n";
  }
  // The derived relations, declared after the rules that use them.
  for (std::uint32_t h = 0; h < headCount; ++h) {
    if (headArity[h] == 0) continue;
    text += ".decl h" + std::to_string(h) + "(";
    for (std::uint32_t c = 0; c < headArity[h]; ++c)
      text += (c ? ", c" : "c") + std::to_string(c) + ": number";
    text += ")\n";
  }
  for (const std::uint32_t r : sums)
    text += ".decl s" + std::to_string(r) + "(c0: number, c1: number)\n";
  return text + rules;
}

}  // namespace d2s::bench
