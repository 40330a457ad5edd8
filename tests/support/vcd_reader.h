/*
 * Reads the text of a VCD file into declared wires and a list of time steps, for tests that check
 * a recorded waveform. The parser stores a step as just the changes listed under its time stamp.
 * Full wire values come from carrying those changes forward, and the port bytes are packed from
 * the carried values. Unexpected tokens are recorded as non-fatal test failures and parsing goes
 * on, so one run can report several.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "link/line_bits.h"
#include "support/read_text.h"

namespace vextral::test {

// A VCD file read back token by token, the way waveform viewers take it.
struct VcdFile {
  struct Var {
    std::string type;
    int width = 0;
    std::string name;
  };
  struct Step {
    long long time = 0;
    std::map<std::string, int> changes;  // wire name -> value
  };

  std::string timescale;
  int scopes = 0;
  std::map<std::string, Var> vars;  // by identifier
  std::vector<Step> steps;

  // Every wire's value after each step.
  std::vector<std::map<std::string, int>> states() const {
    std::vector<std::map<std::string, int>> out;
    std::map<std::string, int> now;
    for (const Step& step : steps) {
      for (const auto& [name, value] : step.changes) now[name] = value;
      out.push_back(now);
    }
    return out;
  }

  // Steps that are writes: every step after time 0 that changes a wire (the
  // write wire toggles at each), leaving out a closing time stamp.
  std::vector<Step> writes() const {
    std::vector<Step> out;
    // Step 0 holds the starting values and is not a write, so counting begins at 1.
    for (std::size_t i = 1; i < steps.size(); ++i) {
      if (!steps[i].changes.empty()) out.push_back(steps[i]);
    }
    return out;
  }

  // The port bytes the line wires describe, one per write.
  std::vector<std::uint8_t> portBytes() const {
    std::vector<std::uint8_t> bytes;
    // states() gives one entry per step, so all[i] and steps[i] are the same moment. A write that
    // changes sclk alone still yields a whole byte.
    const auto all = states();
    for (std::size_t i = 1; i < all.size(); ++i) {
      if (steps[i].changes.empty()) continue;
      const auto& s = all[i];
      // at() throws for a wire that has had no value so far, so all four need one by the first
      // write.
      bytes.push_back(static_cast<std::uint8_t>(s.at("cs") * kCsBit + s.at("ioReset") * kIoResetBit +
                                                s.at("sclk") * kSclkBit + s.at("sdio") * kSdioBit));
    }
    return bytes;
  }
};

inline VcdFile parseVcd(const std::string& text) {
  VcdFile file;
  std::istringstream in(text);
  std::string token;
  auto untilEnd = [&in] {
    std::string collected;
    std::string word;
    while (in >> word && word != "$end") collected += (collected.empty() ? "" : " ") + word;
    return collected;
  };
  bool definitions = true;
  while (in >> token) {
    if (definitions) {
      if (token == "$timescale") {
        file.timescale = untilEnd();
      } else if (token == "$scope") {
        untilEnd();
        ++file.scopes;
      } else if (token == "$var") {
        VcdFile::Var var;
        std::string id;
        in >> var.type >> var.width >> id >> var.name;
        // The four fields are already read, so any further word before $end, such as a bit range,
        // is a failure.
        EXPECT_EQ(untilEnd(), "") << "reference after " << var.name;
        file.vars[id] = var;
      } else if (token == "$enddefinitions") {
        untilEnd();
        definitions = false;
      } else if (token[0] == '$') {
        untilEnd();
      } else {
        ADD_FAILURE() << "unexpected token in the definitions: " << token;
      }
    } else if (token[0] == '#') {
      // "#120" opens a step at time 120 with no changes yet; the lines after it fill it in.
      file.steps.push_back({std::stoll(token.substr(1)), {}});
    } else if ((token[0] == '0' || token[0] == '1') && token.size() > 1 && !file.steps.empty()) {
      // The first character is the value and the rest the identifier: "1!" sets the wire declared
      // as "!" to 1.
      const auto var = file.vars.find(token.substr(1));
      if (var == file.vars.end()) {
        ADD_FAILURE() << "change of an undeclared wire: " << token;
        continue;
      }
      file.steps.back().changes[var->second.name] = token[0] - '0';
    } else {
      // A value change ahead of the first time stamp ends up here too, as there is no step to put
      // it in.
      ADD_FAILURE() << "unexpected token in the value changes: " << token;
    }
  }
  return file;
}

inline VcdFile readVcd(const std::string& path) { return parseVcd(readText(path)); }

}  // namespace vextral::test
