#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vextral {

// Where the rig-control server listens. host is a numeric IPv4 or IPv6
// address (IPv6 without its brackets); no name is looked up.
struct ListenAddress {
  static constexpr std::uint16_t kDefaultPort = 4532;  // rigctld's
  std::string host = "127.0.0.1";
  std::uint16_t port = kDefaultPort;  // 0: any free port
};

struct ListenAddressResult {
  std::optional<ListenAddress> address;  // empty when the text is wrong
  std::string error;                     // what was wrong
};

// "[HOST:]PORT": "4532", "127.0.0.1:4532", "0.0.0.0:4532", "[::1]:4532",
// "localhost:4532" (127.0.0.1). Without a host, 127.0.0.1.
ListenAddressResult parseListenAddress(std::string_view text);

// True unless the host is a loopback address: then programs on other
// machines may tune the panel.
bool isBeyondLoopback(const ListenAddress& address);

// "127.0.0.1:4532", "[::1]:4532".
std::string formatListenAddress(const ListenAddress& address);

}  // namespace vextral
