// libftdi's functions that the FTDI back end calls, defined here in place of
// the library's: linked into the link tests, and preloaded into the program
// by the end-to-end tests (with ftdi_stand_in_preload.cpp).
#include "support/ftdi_stand_in.h"

#include <algorithm>

namespace vextral::test {

namespace {

// Built on first use, so code that runs before main gets a finished bus whatever the order in
// which the files' globals are set up.
FtdiStandIn& bus() {
  static FtdiStandIn standIn;
  return standIn;
}

// The chip's buffer towards the host, which the pins read back fill.
std::size_t readBackRoom(ftdi_chip_type type) {
  // The size caps what ftdi_write_data takes in synchronous bit-bang. TYPE_R, the default
  // adapter's type, falls to the 128 at the end.
  switch (type) {
    case TYPE_BM:
    case TYPE_2232C: return 384;
    case TYPE_2232H: return 4096;
    case TYPE_4232H: return 2048;
    case TYPE_232H: return 1024;
    case TYPE_230X: return 512;
    default: return 128;
  }
}

// The call is logged; a failure set up for it gives its code and libftdi's text.
bool failing(ftdi_context* ftdi, const char* name, int& code, const char* text) {
  FtdiStandIn& standIn = bus();
  // Logged before the lookup, so calls that fail are in the record too.
  standIn.calls.emplace_back(name);
  const auto failure = standIn.failures.find(name);
  if (failure == standIn.failures.end()) return false;
  // The entry stays in the map, so the function fails on every call until the test removes it. On
  // a false return code is left untouched.
  code = failure->second;
  // ftdi_new has no context yet and passes null. Only the pointer is kept, so text must outlive
  // the context, as a literal does.
  if (ftdi != nullptr) ftdi->error_str = text;
  return true;
}

int fail(ftdi_context* ftdi, int code, const char* text) {
  ftdi->error_str = text;
  return code;
}

// The call's result, once whoever watches the records has seen them.
int changed(int result) {
  // Runs before the back end gets its result, so a change the callback makes to the bus first
  // counts for the next call.
  if (bus().onChange) bus().onChange();
  return result;
}

}  // namespace

FtdiStandIn& ftdiStandIn() { return bus(); }

// Assigns into the same object, so references to the bus stay valid. Settings, records and
// onChange all go back to their defaults. A context still alive would later take contextsAlive to
// -1 when freed.
void resetFtdiStandIn() { bus() = FtdiStandIn(); }

}  // namespace vextral::test

using vextral::test::ftdiStandIn;

extern "C" {

ftdi_context* ftdi_new(void) {
  int code = 0;
  if (vextral::test::failing(nullptr, "ftdi_new", code, "") || !ftdiStandIn().usbAvailable) return nullptr;
  auto* ftdi = new ftdi_context{};
  ftdi->module_detach_mode = AUTO_DETACH_SIO_MODULE;
  ftdi->error_str = "";
  ++ftdiStandIn().contextsAlive;
  return ftdi;
}

void ftdi_free(ftdi_context* ftdi) {
  ftdiStandIn().calls.emplace_back("ftdi_free");
  if (ftdi == nullptr) return;
  if (ftdiStandIn().opened != nullptr) ftdiStandIn().opened = nullptr;
  --ftdiStandIn().contextsAlive;
  delete ftdi;
}

const char* ftdi_get_error_string(ftdi_context* ftdi) { return ftdi->error_str; }

int ftdi_usb_open_desc_index(ftdi_context* ftdi, int vendor, int product, const char* description, const char* serial,
                             unsigned int index) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_usb_open_desc_index", code, "libusb_get_device_list() failed")) return code;
  // By reference, since opening changes the adapter and keeps its address: the adapters vector
  // must not grow or shrink while one is open.
  for (vextral::test::StandInAdapter& adapter : ftdiStandIn().adapters) {
    if (adapter.vendor != vendor || adapter.product != product) continue;
    // libftdi opens each candidate to read its strings.
    if (!adapter.permitted) return vextral::test::fail(ftdi, -4, "usb_open() failed");
    if (description != nullptr) continue;  // no product strings on this bus
    if (serial != nullptr && adapter.serial != serial) continue;
    // Counts only adapters that passed the filters above: index 1 takes the second match.
    if (index > 0) {
      --index;
      continue;
    }
    // The detachment outlasts the close, and happens even if another program's hold then makes the
    // claim fail.
    if (adapter.serialDriverBound && ftdi->module_detach_mode == AUTO_DETACH_SIO_MODULE) {
      adapter.serialDriverBound = false;
      ftdiStandIn().detachedFrom.push_back(adapter.serial);
    }
    if (adapter.serialDriverBound || adapter.heldByAnotherProgram) {
      return vextral::test::fail(ftdi, -5,
                                 "unable to claim usb device. Make sure the default FTDI driver is not in use");
    }
    ftdi->type = adapter.type;
    ftdiStandIn().opened = &adapter;
    ftdiStandIn().readBack.clear();
    return vextral::test::changed(0);
  }
  return vextral::test::fail(ftdi, -3, "device not found");
}

int ftdi_usb_close(ftdi_context* ftdi) {
  int code = 0;
  // A set-up failure only changes the result; the adapter is closed all the same.
  const bool failed = vextral::test::failing(ftdi, "ftdi_usb_close", code, "usb_release failed");
  ftdiStandIn().opened = nullptr;
  ftdi->bitbang_enabled = 0;
  return vextral::test::changed(failed ? code : 0);
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_set_bitmode", code,
                             "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?")) {
    return code;
  }
  if (ftdiStandIn().opened == nullptr) return vextral::test::fail(ftdi, -2, "USB device unavailable");
  // The latest mask decides which pins later writes can drive.
  ftdiStandIn().modes.push_back({bitmask, mode});
  ftdi->bitbang_mode = mode;
  ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
  return vextral::test::changed(0);
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_set_baudrate", code, "Setting new baudrate failed")) return code;
  if (ftdiStandIn().opened == nullptr) return vextral::test::fail(ftdi, -3, "USB device unavailable");
  if (baudrate <= 0) return vextral::test::fail(ftdi, -1, "Silly baudrate <= 0.");
  ftdiStandIn().baudRates.push_back(baudrate);
  ftdi->baudrate = baudrate;
  return vextral::test::changed(0);
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_set_latency_timer", code, "unable to set latency timer")) return code;
  // The parameter is an unsigned char, so 0 is the one value refused here.
  if (latency < 1) return vextral::test::fail(ftdi, -1, "latency out of range. Only valid for 1-255");
  ftdiStandIn().latencies.push_back(latency);
  return 0;
}

int ftdi_tcioflush(ftdi_context* ftdi) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_tcioflush", code, "FTDI purge of RX buffer failed")) return code;
  // Drops unread pin bytes only; the pins' levels and the recorded buffers stay.
  ftdiStandIn().readBack.clear();
  return 0;
}

int ftdi_tciflush(ftdi_context* ftdi) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_tciflush", code, "FTDI purge of RX buffer failed")) return code;
  ftdiStandIn().readBack.clear();
  return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_write_data", code, "usb bulk write failed")) return code;
  vextral::test::FtdiStandIn& standIn = ftdiStandIn();
  if (standIn.opened == nullptr) return vextral::test::fail(ftdi, -666, "USB device unavailable");
  // In synchronous bit-bang the chip stops while its buffer towards the host
  // is full, and the write runs into libusb's time limit.
  if (ftdi->bitbang_mode == BITMODE_SYNCBB &&
      standIn.readBack.size() + static_cast<std::size_t>(size) > vextral::test::readBackRoom(ftdi->type)) {
    return vextral::test::fail(ftdi, -1, "usb bulk write failed");
  }
  const unsigned char outputs = standIn.modes.empty() ? 0 : standIn.modes.back().mask;
  standIn.buffers.push_back({std::chrono::steady_clock::now(), std::vector<unsigned char>(buf, buf + size)});
  for (int i = 0; i < size; ++i) {
    // The pins are read before the byte is put out.
    standIn.readBack.push_back(standIn.pins);
    // Input bits keep their level. With pins 0xFF, mask 0x0F and byte 0x05 the pins become 0xF5,
    // while the read-back just stored is 0xFF: each byte shows up in the read-back of the one
    // after it.
    standIn.pins = static_cast<unsigned char>((standIn.pins & ~outputs) | (buf[i] & outputs));
  }
  // The newest bytes are dropped, after every write. The minimum keeps the resize below from
  // wrapping when fewer are waiting.
  const auto lost = std::min<std::size_t>(static_cast<std::size_t>(standIn.readBackShortBy), standIn.readBack.size());
  standIn.readBack.resize(standIn.readBack.size() - lost);
  return vextral::test::changed(size);
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
  int code = 0;
  if (vextral::test::failing(ftdi, "ftdi_read_data", code, "usb bulk read failed")) return code;
  vextral::test::FtdiStandIn& standIn = ftdiStandIn();
  if (standIn.opened == nullptr) return vextral::test::fail(ftdi, -666, "USB device unavailable");
  // One call may return less than asked: 128 waiting bytes come as 62, 62 and 4 at the default
  // piece size. An empty buffer gives 0, which is no error, so a caller has to loop and decide
  // when to give up.
  const std::size_t count = std::min({static_cast<std::size_t>(size), standIn.readBack.size(), standIn.readPieces});
  std::copy_n(standIn.readBack.begin(), count, buf);
  standIn.readBack.erase(standIn.readBack.begin(), standIn.readBack.begin() + static_cast<long>(count));
  return static_cast<int>(count);
}

}  // extern "C"
