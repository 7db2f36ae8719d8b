#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An IPv4 or IPv6 address, IPv4 held as IPv4-mapped IPv6 (::ffff:a.b.c.d) so that one comparison
// serves both; a listener on :: sees IPv4 peers in that form.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
};
std::optional<IpAddress> ParseIpAddress(std::string_view text);
std::string FormatIpAddress(const IpAddress& address);
bool IsLoopback(const IpAddress& address);

// The fronts named by --trusted-front: addresses or networks (10.0.0.0/8, fd00::/8), comma-separated.
class TrustedFronts {
  public:
    // nullopt when an entry is neither an address nor a network.
    static std::optional<TrustedFronts> Parse(std::string_view list);
    TrustedFronts() = default;
    bool Contains(const IpAddress& address) const;
    bool Empty() const { return networks_.empty(); }

  private:
    struct Network {
        IpAddress base;
        int bits;
    };
    std::vector<Network> networks_;
};

// The header the front sets to the address of the client it serves (nginx: X-Real-IP $remote_addr).
inline constexpr std::string_view kClientAddressHeader = "X-Real-IP";

// Whom a request is counted for: the connection's peer, or the address the front names, but only
// when the peer is a trusted front. A front that names no usable address is counted itself.
IpAddress ClientOf(const IpAddress& peer, std::optional<std::string_view> headerValue, const TrustedFronts& fronts);

// Health and metrics are for the machine's own tools and the fronts.
bool MayReadOperatorPages(const IpAddress& peer, const TrustedFronts& fronts);
