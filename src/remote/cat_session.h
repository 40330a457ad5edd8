#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "remote/rig_frequency.h"
#include "remote/rig_panel.h"

namespace vextral {

// The Kenwood transceiver the CAT dialect answers as; programs pick their
// command set by the "ID;" reply.
enum class CatModel { Ts480, Ts2000 };

// "ts480" or "ts2000"; nothing for any other text.
std::optional<CatModel> parseCatModel(std::string_view text);

// One serial CAT client's conversation in the Kenwood dialect: its bytes in,
// its replies out, no I/O. Commands end in ";" and are answered in the rig's
// own fixed-width format ("FA00007050000;"). A set has no reply of its own;
// anything not understood, and a set that cannot be carried out now or at
// all, is answered "?;", the rig's error, and changes nothing.
class CatSession {
 public:
  // A longer run of bytes without ";" is no command: it is thrown away, up
  // to and with the next ";".
  static constexpr std::size_t kMaxCommandLength = 64;

  CatSession(RigPanel& panel, RigFrequency mapping, CatModel model)
      : panel_(panel), mapping_(mapping), model_(model) {}

  void receive(std::string_view bytes);

  // Appends the replies to the waiting commands, in order, stopping after a
  // frequency set that was carried out: the next command's reply comes only
  // once that burst is done, and other work takes its turn in between. An
  // error the panel throws from a set is passed on; that set is answered
  // "?;" and the commands after it wait for the next call.
  void answer(std::string& replies);

  // Forgets the bytes of a command not finished by its ";".
  void dropUnfinished();

  // A whole command waits for answer().
  bool hasWork() const { return input_.find(';') != std::string::npos; }

  std::size_t bufferedBytes() const { return input_.size(); }

 private:
  // Returns whether a frequency set was carried out.
  bool run(std::string_view command, std::string& replies);
  void appendFrequency(std::string& replies, std::string_view name) const;
  std::string ifStatus() const;
  bool setFrequency(std::string_view digits);

  RigPanel& panel_;
  RigFrequency mapping_;
  CatModel model_;
  std::string input_;
  bool discarding_ = false;  // within an overlong run, until its ";"
};

}  // namespace vextral
