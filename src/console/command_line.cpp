/*
 * Turns the program's arguments into one CommandLine value, or into a message saying why they
 * cannot be used, and builds the help text. parseCommandLine() first walks the options with
 * getopt_long, checking each value as it comes and handing those for the port, the listen address,
 * the rig frequency and the CAT model to parsers elsewhere. Once the loop is over it refuses
 * leftover arguments and combinations that make no sense. The first problem ends the parse with
 * the options left empty. getopt's state is global, so two parses must not run at the same time.
 */
#include "console/command_line.h"

#include <getopt.h>

#include <charconv>
#include <filesystem>
#include <string_view>

#include "remote/cat_terminal.h"

namespace vextral {

namespace {

// kVersion last: getopt's unknown short options come after it.
enum OptionId {
  // The ids run from 1 to 12, clear of the letters 'V' (86) and 'h' (104) that share the switch
  // with them.
  kPort = 1,
  kTrace,
  kTraceTime,
  kWindow,
  kScale,
  kService,
  kListen,
  kRigFrequency,
  kCat,
  kCatModel,
  kHelp,
  kVersion
};

// usageText() writes this limit out as 16, so the two change together.
constexpr int kMaxScale = 16;

std::optional<int> parseScale(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "4x" parses as 4 but leaves end
  // short of the text and is refused; an empty text or an overflow comes back as an error. 0 is
  // refused too, since CommandLine::scale uses it for the largest factor that fits.
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxScale) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

CommandLineResult parseCommandLine(int argc, char* const argv[]) {
  // An optional argument must be joined with "=": in "--listen 4532" the number is left over and
  // reported as an unexpected argument. With a null flag pointer getopt_long returns the row's id,
  // and the row of zeros ends the table.
  static const option kOptions[] = {
      {"port", required_argument, nullptr, kPort},   {"trace", required_argument, nullptr, kTrace},
      {"trace-time", required_argument, nullptr, kTraceTime},
      {"window", no_argument, nullptr, kWindow},     {"scale", required_argument, nullptr, kScale},
      {"service", no_argument, nullptr, kService},
      {"listen", optional_argument, nullptr, kListen},
      {"rig-frequency", required_argument, nullptr, kRigFrequency},
      {"cat", optional_argument, nullptr, kCat},     {"cat-model", required_argument, nullptr, kCatModel},
      {"help", no_argument, nullptr, kHelp},         {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };

  CommandLine options;
  CommandLineResult result;
  // The stored values cannot show whether an option was typed: --cat-model=ts480 leaves the same
  // value as the default. These flags let the checks after the loop tell the difference.
  bool scaleGiven = false;
  bool traceTimeGiven = false;
  bool rigFrequencyGiven = false;
  bool catModelGiven = false;
  optind = 0;  // start afresh: the parser keeps its place between calls
  opterr = 0;  // the caller reports, with the usage text
  for (;;) {
    const int id = getopt_long(argc, argv, "hV", kOptions, nullptr);
    if (id == -1) break;
    switch (id) {
      case kPort: {
        PortChoiceResult choice = parsePortChoice(optarg);
        if (!choice.choice) {
          result.error = std::move(choice.error);
          return result;
        }
        options.port.choice = std::move(*choice.choice);
        break;
      }
      case kTrace:
        options.port.traceFile = optarg;
        // "--trace=" arrives here as an empty string. An empty name stands for no trace further
        // on, so it must not pass as a given one.
        if (options.port.traceFile.empty()) {
          result.error = "--trace needs a file name";
          return result;
        }
        break;
      case kTraceTime: {
        const std::string_view value = optarg;
        if (value != "count" && value != "real") {
          result.error = "--trace-time needs count or real";
          return result;
        }
        options.port.traceTime = value == "real" ? TraceTime::realTime : TraceTime::writeCount;
        traceTimeGiven = true;
        break;
      }
      case kWindow:
        options.window = true;
        break;
      case kService:
        options.service = true;
        break;
      case kScale: {
        const auto scale = parseScale(optarg);
        if (!scale) {
          result.error = "--scale needs a whole number from 1 to " + std::to_string(kMaxScale);
          return result;
        }
        options.scale = *scale;
        scaleGiven = true;
        break;
      }
      case kListen: {
        // A bare --listen has no optarg and takes the defaults of ListenAddress, which the help
        // text spells out.
        if (optarg == nullptr) {
          options.listen = ListenAddress{};
          break;
        }
        ListenAddressResult address = parseListenAddress(optarg);
        if (!address.address) {
          result.error = "--listen: " + address.error;
          return result;
        }
        options.listen = std::move(address.address);
        break;
      }
      case kRigFrequency: {
        const auto mapping = parseRigFrequency(optarg);
        if (!mapping) {
          result.error = "--rig-frequency needs output, upper or lower";
          return result;
        }
        options.rigFrequency = *mapping;
        rigFrequencyGiven = true;
        break;
      }
      case kCat: {
        options.cat = optarg == nullptr ? defaultCatPath() : std::filesystem::path(optarg);
        // An empty path would still fill the optional, and the later checks would count it as a
        // CAT link. optarg tells the two causes apart: no default path to be had, or "--cat=" with
        // nothing after it.
        if (options.cat->empty()) {
          result.error = optarg == nullptr ? "--cat needs a PATH where XDG_RUNTIME_DIR is not set"
                                           : "--cat needs a path";
          return result;
        }
        break;
      }
      case kCatModel: {
        const auto model = parseCatModel(optarg);
        if (!model) {
          result.error = "--cat-model needs ts480 or ts2000";
          return result;
        }
        options.catModel = *model;
        catModelGiven = true;
        break;
      }
      // Parsing goes on after a help or version option, so a later mistake, as in "-h --scale=0",
      // still yields an error.
      case 'h':
      case kHelp:
        options.help = true;
        break;
      case 'V':
      case kVersion:
        options.version = true;
        break;
      default:
        // getopt names an unknown short option by its letter; argv may hold
        // it among others, as in -hx.
        if (optopt > kVersion) {
          result.error = std::string("unknown option -") + static_cast<char>(optopt);
        } else {
          // optind has already moved past the faulty argument, so the one before it is named
          // whole, as in "--window=3" or a final "--port" without its value.
          result.error = std::string("unknown or incomplete option ") + argv[optind - 1];
        }
        return result;
    }
  }
  if (optind < argc) {
    result.error = std::string("unexpected argument ") + argv[optind];
    return result;
  }
  // The combinations are checked only after the loop, so the options may come in either order:
  // "--scale=2 --window" passes. Where several rules are broken, the first one tested is reported.
  if (scaleGiven && !options.window) {
    // Silently ignoring it would leave the operator wondering why nothing
    // got bigger.
    result.error = "--scale needs --window";
    return result;
  }
  if (options.service && options.window) {
    result.error = "--service has no screen: leave out --window";
    return result;
  }
  if (options.service && !options.listen && !options.cat) {
    // Nothing could ever tune it.
    result.error = "--service needs --listen or --cat";
    return result;
  }
  // Even --trace-time=count, which asks for the default, is refused without a trace file.
  if (traceTimeGiven && options.port.traceFile.empty()) {
    result.error = "--trace-time needs --trace";
    return result;
  }
  if (rigFrequencyGiven && !options.listen && !options.cat) {
    result.error = "--rig-frequency needs --listen or --cat";
    return result;
  }
  if (catModelGiven && !options.cat) {
    result.error = "--cat-model needs --cat";
    return result;
  }
  // The options are filled in only here, so a caller can take their presence as success.
  result.options = options;
  return result;
}

// The option list is written by hand and has to follow kOptions; only the port's parts come from
// portSynopsis() and portHelp(). Nothing separates portHelp() from the --trace line, so its text
// must end with a line break. Descriptions start 17 characters in, and an option too long for that
// gets a line of its own.
std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [--port=" + portSynopsis() +
         "]\n"
         "       [--trace=FILE [--trace-time=real]] [--window [--scale=N] | --service]\n"
         "       [--listen[=[HOST:]PORT]] [--cat[=PATH] [--cat-model=ts480|ts2000]]\n"
         "       [--rig-frequency=output|upper|lower] [-h|--help] [-V|--version]\n"
         "Front panel of an AD9854 synthesizer on a parallel port, GPIO lines or an\n"
         "FTDI USB adapter.\n"
         "\n" +
         portHelp() +
         "  --trace=FILE   record every port write as a VCD waveform\n"
         "  --trace-time=real\n"
         "                 with --trace: time in microseconds since the first write\n"
         "                 (default: count, the k-th write at time k)\n"
         "  --window       show the screen in a 640 x 480 desktop window\n"
         "  --scale=N      with --window: magnify by a whole N from 1 to 16\n"
         "                 (default: the largest that fits)\n"
         "  --service      run unattended until stopped (under systemd): no screen,\n"
         "                 no keys, a log on standard error; settings saved at the\n"
         "                 stop, on SIGHUP and at most once a minute. Needs --listen\n"
         "                 or --cat\n"
         "  --listen[=[HOST:]PORT]\n"
         "                 let rig-control programs (Hamlib's NET rigctl) read and\n"
         "                 set the frequency; default 127.0.0.1:4532. Another host\n"
         "                 than this machine's loopback lets the network tune it\n"
         "  --cat[=PATH]   let programs that speak Kenwood CAT on a serial port read\n"
         "                 and set the frequency, through a pseudo-terminal that PATH\n"
         "                 links to; default $XDG_RUNTIME_DIR/vextral-cat\n"
         "  --cat-model=ts480|ts2000\n"
         "                 with --cat: the transceiver it answers as (default ts480)\n"
         "  --rig-frequency=output|upper|lower\n"
         "                 with --listen or --cat: the frequency clients see: f\n"
         "                 (default), f + IF or |f - IF|\n"
         "  -h, --help     show this text\n"
         "  -V, --version  show the version\n"
         "\n"
         "Settings are kept in vextral.dat in the current directory.\n";
}

}  // namespace vextral
