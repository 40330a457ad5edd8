#include "link/ftdi_port.h"

#include <ftdi.h>

#include <array>
#include <chrono>

#include "link/line_bits.h"

namespace vextral {

namespace {

// FTDI's own product ids of the chips with a bit-bang mode, in the order the
// first adapter is looked for: FT232R (and FT232BM, FT232AM), FT2232C/D/H,
// FT4232H, FT232H, FT-X.
constexpr std::array<int, 5> kFtdiProducts = {0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// Bus bits 0 to 3 drive the wires; 4 to 7 stay inputs.
constexpr unsigned char kWireMask = 0x0F;

// The pins change at most once a tick of the chip's bit-bang clock, which
// runs at 16 times the baud rate set in the chip (the FT232R datasheet and
// FTDI's application note AN232R-01 on the bit-bang modes; libftdi works out
// each chip family's divisor from its own clock, so that a rate asked for
// means the same on each), and while bit-bang is on libftdi sets the chip to
// 4 times the rate it is asked for. Asked for 1500: 16 x 4 x 1500 = 96 000
// bytes a second, 10.4 us a byte; libftdi takes the nearest divisor the chip
// can make, within 3 %, which still leaves every byte more than the 10 us the
// link keeps between its writes. Not yet measured on a real adapter.
constexpr int kBaudRate = 1500;
constexpr double kByteSeconds = 1.0 / (16.0 * 4.0 * kBaudRate);

// The chip waits with its next byte while the pins it read back fill its
// buffer towards the host; no more than that buffer holds is sent at once.
// Buffer sizes from the datasheets.
std::size_t readBackBuffer(int type) {
  switch (type) {
    case TYPE_BM:
    case TYPE_2232C: return 384;
    case TYPE_2232H: return 4096;
    case TYPE_4232H: return 2048;
    case TYPE_232H: return 1024;
    case TYPE_230X: return 512;
    default: return 128;  // FT232R, FT232AM
  }
}

}  // namespace

FtdiPort::FtdiPort(FtdiAdapter adapter) : adapter_(std::move(adapter)) {}

FtdiPort::~FtdiPort() { close(); }

PortOutcome FtdiPort::open() {
  if (ftdi_ != nullptr) return PortOutcome::done();
  ftdi_ = ftdi_new();
  if (ftdi_ == nullptr) return PortOutcome::refused("no USB access (ftdi_new failed)");
  // The serial driver is detached only when it is found holding the adapter,
  // so that the port line can say so.
  ftdi_->module_detach_mode = DONT_DETACH_SIO_MODULE;
  int code = openAdapter();
  if (code == -5) {
    ftdi_->module_detach_mode = AUTO_DETACH_SIO_MODULE;
    code = openAdapter();
    detachedSerialDriver_ = code == 0;
  }
  if (code != 0) {
    const PortOutcome outcome = refusal(code);
    close();
    return outcome;
  }
  const PortOutcome outcome = setUp();
  if (!outcome.ok()) close();
  return outcome;
}

int FtdiPort::openAdapter() {
  const char* serial = adapter_.serial.empty() ? nullptr : adapter_.serial.c_str();
  if (adapter_.vendor != 0) {
    return ftdi_usb_open_desc_index(ftdi_, adapter_.vendor, adapter_.product, nullptr, serial, adapter_.index);
  }
  for (const int product : kFtdiProducts) {
    // -3: none of this kind; anything else is the answer.
    const int code = ftdi_usb_open_desc_index(ftdi_, FtdiAdapter::kFtdiVendor, product, nullptr, serial, 0);
    if (code != -3) return code;
  }
  return -3;
}

PortOutcome FtdiPort::refusal(int code) {
  const std::string why = ftdi_get_error_string(ftdi_);
  switch (code) {
    case -3:
      return PortOutcome::refused(adapter_.vendor != 0 ? "absent: no such adapter"
                                  : adapter_.serial.empty() ? "absent: no FTDI adapter found"
                                                            : "absent: no FTDI adapter with serial number " + adapter_.serial);
    case -4:
    case -8:
      return PortOutcome::refused("no permission to use the adapter (" + why + "); a udev rule gives it");
    case -5:
      return PortOutcome::refused("busy: another program holds the adapter (" + why + ")");
    default:
      return PortOutcome::refused("ftdi_usb_open failed (" + why + ")");
  }
}

PortOutcome FtdiPort::failedCall(const char* name) const {
  return PortOutcome::refused(std::string(name) + " failed (" + ftdi_get_error_string(ftdi_) + ")");
}

PortOutcome FtdiPort::setUp() {
  const auto step = [this](const char* name, int code) { return code < 0 ? failedCall(name) : PortOutcome::done(); };
  PortOutcome outcome = step("ftdi_set_bitmode", ftdi_set_bitmode(ftdi_, kWireMask, BITMODE_SYNCBB));
  bitBang_ = outcome.ok();
  // The rate after the mode: libftdi scales it only while bit-bang is on.
  if (outcome.ok()) outcome = step("ftdi_set_baudrate", ftdi_set_baudrate(ftdi_, kBaudRate));
  // The pins read back come without waiting for a full packet.
  if (outcome.ok()) outcome = step("ftdi_set_latency_timer", ftdi_set_latency_timer(ftdi_, 1));
  if (outcome.ok()) outcome = step("ftdi_tcioflush", ftdi_tcioflush(ftdi_));
  if (!outcome.ok()) return outcome;
  chunk_ = readBackBuffer(ftdi_->type);
  // The wires as they rest between bursts, before the first one.
  pending_.assign(1, wireLevels(kIdleByte));
  return send();
}

PortOutcome FtdiPort::write(std::uint8_t byte) {
  if (ftdi_ == nullptr) return PortOutcome::refused("ftdi_write_data failed (adapter not open)");
  pending_.push_back(wireLevels(byte));
  return pending_.size() >= chunk_ ? send() : PortOutcome::done();
}

PortOutcome FtdiPort::flush() {
  if (ftdi_ == nullptr) return PortOutcome::done();
  return send();
}

PortOutcome FtdiPort::send() {
  if (pending_.empty()) return PortOutcome::done();
  // Pins of an earlier burst that came back too late must not count for this one.
  if (lateReadBack_ && ftdi_tciflush(ftdi_) < 0) return failedCall("ftdi_tciflush");
  lateReadBack_ = false;
  std::vector<unsigned char> bytes;
  bytes.swap(pending_);
  const int count = static_cast<int>(bytes.size());
  const int written = ftdi_write_data(ftdi_, bytes.data(), count);
  if (written < 0) return failedCall("ftdi_write_data");
  if (written != count) {
    return PortOutcome::refused("ftdi_write_data failed (" + std::to_string(written) + " of " + std::to_string(count) +
                                " bytes sent)");
  }
  // In synchronous bit-bang the chip reads the pins once for every byte it
  // puts out: as many bytes back as went out show that the burst went out
  // whole. They come as the chip's clock lets them, and a reply of none at
  // all is normal while they do, within a limit.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::duration<double>(count * kByteSeconds) + std::chrono::milliseconds(100);
  std::vector<unsigned char> readBack(bytes.size());
  int got = 0;
  while (got < count) {
    const int read = ftdi_read_data(ftdi_, readBack.data() + got, count - got);
    if (read < 0) return failedCall("ftdi_read_data");
    got += read;
    if (read == 0 && Clock::now() > deadline) break;
  }
  if (got < count) {
    lateReadBack_ = true;
    return PortOutcome::refused("short read-back (" + std::to_string(got) + " of " + std::to_string(count) + " bytes)");
  }
  return PortOutcome::done();
}

PortOutcome FtdiPort::release() {
  if (ftdi_ == nullptr) return PortOutcome::done();
  PortOutcome outcome = send();
  if (bitBang_) {
    bitBang_ = false;
    if (ftdi_set_bitmode(ftdi_, 0, BITMODE_RESET) < 0 && outcome.ok()) outcome = failedCall("ftdi_set_bitmode");
  }
  if (ftdi_usb_close(ftdi_) < 0 && outcome.ok()) outcome = failedCall("ftdi_usb_close");
  ftdi_free(ftdi_);
  ftdi_ = nullptr;
  pending_.clear();
  return outcome;
}

void FtdiPort::close() {
  pending_.clear();
  release();
}

}  // namespace vextral
