#pragma once

#include <ftdi.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vextral::test {

// An FTDI adapter on the stand-in's bus.
struct StandInAdapter {
  int vendor = 0x0403;
  int product = 0x6001;
  std::string serial = "A1B2C3";
  ftdi_chip_type type = TYPE_R;
  bool serialDriverBound = false;  // the kernel's ftdi_sio holds it
  bool heldByAnotherProgram = false;
  bool permitted = true;  // this user may open its device
};

// libftdi's functions as the FTDI back end calls them, answered here
// (tests/support/ftdi_stand_in.cpp defines them in place of the library's):
// adapters on a bus, a chip in synchronous bit-bang that reads its pins back
// one byte for every byte it puts out, with libftdi's return codes and error
// texts. Records the mode, the rate and every buffer; any call can be made
// to fail.
struct FtdiStandIn {
  struct Mode {
    unsigned char mask;
    unsigned char mode;
  };
  struct Buffer {
    std::chrono::steady_clock::time_point at;
    std::vector<unsigned char> bytes;
  };

  std::vector<StandInAdapter> adapters{StandInAdapter{}};
  bool usbAvailable = true;              // ftdi_new finds a USB stack
  std::map<std::string, int> failures;   // a function's name -> the code it returns instead
  int readBackShortBy = 0;               // the pins of this many bytes never come back
  std::size_t readPieces = 62;           // bytes a read returns at most: one USB packet's data
  std::function<void()> onChange;        // after every call that changed what is recorded below

  // What the back end did.
  std::vector<std::string> calls;  // every function, in order
  std::vector<Mode> modes;
  std::vector<int> baudRates;
  std::vector<int> latencies;
  std::vector<Buffer> buffers;
  std::vector<std::string> detachedFrom;  // serial numbers whose serial driver was detached
  const StandInAdapter* opened = nullptr;
  int contextsAlive = 0;

  // The chip's side.
  unsigned char pins = 0xFF;  // inputs float high
  std::deque<unsigned char> readBack;

  // The bytes that reached the pins, in order, over all buffers.
  std::vector<unsigned char> sent() const {
    std::vector<unsigned char> all;
    for (const Buffer& buffer : buffers) all.insert(all.end(), buffer.bytes.begin(), buffer.bytes.end());
    return all;
  }
};

// The one bus every stand-in function answers from; a test sets it up and
// reads it, and puts it back with reset().
FtdiStandIn& ftdiStandIn();
void resetFtdiStandIn();

}  // namespace vextral::test
