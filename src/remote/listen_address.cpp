/*
 * Turns listen-address text into a numeric host and a port, and back. Parsing settles the host
 * first, then hands what remains to one shared port check; the first problem found ends it with an
 * error message in place of an address. Hosts are checked with inet_pton alone, so parsing never
 * waits on a name lookup.
 */
#include "remote/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>

namespace vextral {

namespace {

bool isIpv4(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing characters, as in "80x". "70000" fits unsigned and fails only
  // the range test, while a number too big for unsigned already fails in from_chars.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

ListenAddressResult failure(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

ListenAddressResult parseListenAddress(std::string_view text) {
  ListenAddress address;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // The length test comes before text[close + 1] is read, so "[::1]" without a port is refused
    // and not read past its end.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return failure("an IPv6 host needs the form [ADDRESS]:PORT");
    }
    address.host = text.substr(1, close - 1);
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.host.c_str(), &v6) != 1) {
      return failure("\"" + address.host + "\" is no IPv6 address");
    }
    portText = text.substr(close + 2);
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      // The server's IPv6 sockets are IPv6 only, so no client could reach it.
      std::array<char, INET_ADDRSTRLEN> v4{};
      ::inet_ntop(AF_INET, &v6.s6_addr[12], v4.data(), v4.size());
      return failure("\"" + address.host + "\" is an IPv4 address written as IPv6: give it as " +
                     std::string(v4.data()) + ":" + std::string(portText));
    }
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // Splitting at the last colon turns "::1:4532" into host "::1", whose own colons then select
    // the hint about brackets. ":4532" leaves an empty host, which is refused; only text without a
    // colon keeps the default host.
    address.host = text.substr(0, colon);
    if (address.host == "localhost") address.host = "127.0.0.1";
    if (!isIpv4(address.host)) {
      return failure(address.host.find(':') != std::string::npos
                         ? "an IPv6 host goes in brackets: [ADDRESS]:PORT"
                         : "\"" + address.host + "\" is no IPv4 address (names are not looked up)");
    }
    portText = text.substr(colon + 1);
  }
  const auto port = parsePort(portText);
  if (!port) return failure("\"" + std::string(portText) + "\" is no port number (0 to 65535)");
  address.port = *port;
  return {address, {}};
}

bool isBeyondLoopback(const ListenAddress& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) != 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.host.c_str(), &v6) == 1) return !IN6_IS_ADDR_LOOPBACK(&v6);
  // A host that is no numeric address counts as reachable from outside, the cautious answer.
  return true;
}

std::string formatListenAddress(const ListenAddress& address) {
  const std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  return host + ':' + std::to_string(address.port);
}

}  // namespace vextral
