/*
 * Parses and prints IP addresses in the 16-byte form IpAddress holds, and decides through
 * TrustedFronts whom a request is counted for and who may read operator pages. ParseIpAddress
 * folds IPv4 into the mapped form so that TrustedFronts::Parse, Contains and IsLoopback compare
 * every address the same way, with IPv4 prefix lengths shifted by 96 to match.
 */
#include "base/ClientAddress.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsMappedIpv4(const IpAddress& address) {
    static constexpr std::array<uint8_t, 12> kPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(address.bytes.data(), kPrefix.data(), kPrefix.size()) == 0;
}

}  // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text) {
    // inet_pton wants a terminated string, and anything longer than an IPv6 address is not one.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string terminated(text);
    IpAddress address;
    in_addr v4{};
    if (inet_pton(AF_INET, terminated.c_str(), &v4) == 1) {
        address.bytes[10] = 0xff;
        address.bytes[11] = 0xff;
        std::memcpy(&address.bytes[12], &v4, 4);
        return address;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, terminated.c_str(), &v6) == 1) {
        std::memcpy(address.bytes.data(), &v6, 16);
        return address;
    }
    return std::nullopt;
}

std::string FormatIpAddress(const IpAddress& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (IsMappedIpv4(address)) {
        inet_ntop(AF_INET, &address.bytes[12], text, sizeof text);
    } else {
        inet_ntop(AF_INET6, address.bytes.data(), text, sizeof text);
    }
    return text;
}

bool IsLoopback(const IpAddress& address) {
    if (IsMappedIpv4(address)) return address.bytes[12] == 127;
    static constexpr IpAddress kIpv6Loopback{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    return address == kIpv6Loopback;
}

std::optional<TrustedFronts> TrustedFronts::Parse(std::string_view list) {
    TrustedFronts fronts;
    for (bool more = true; more;) {
        const size_t comma = list.find(',');
        // Entries are trimmed of spaces and tabs; an empty one, as from a trailing or doubled
        // comma, fails ParseIpAddress and rejects the whole list.
        const std::string_view entry = Trim(list.substr(0, comma));
        more = comma != std::string_view::npos;
        if (more) list.remove_prefix(comma + 1);
        const size_t slash = entry.find('/');
        const auto base = ParseIpAddress(entry.substr(0, slash));
        if (!base) return std::nullopt;
        const bool v4 = IsMappedIpv4(*base);
        int bits = 128;
        if (slash != std::string_view::npos) {
            const std::string_view prefix = entry.substr(slash + 1);
            int value = -1;
            const auto [end, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
            if (prefix.empty() || error != std::errc{} || end != prefix.data() + prefix.size() || value < 0 ||
                value > (v4 ? 32 : 128))
                return std::nullopt;
            bits = v4 ? 96 + value : value;
        }
        fronts.networks_.push_back({*base, bits});
    }
    if (fronts.networks_.empty()) return std::nullopt;
    return fronts;
}

bool TrustedFronts::Contains(const IpAddress& address) const {
    for (const Network& network : networks_) {
        int left = network.bits;
        bool same = true;
        for (size_t i = 0; i < 16 && left > 0 && same; ++i, left -= 8) {
            // Whole bytes are compared while 8 or more bits remain, then one partial mask: with 20
            // bits, bytes 0 and 1 whole and byte 2 under 0xf0. Bits past the prefix are masked on
            // both sides, so a base's host bits never matter.
            const uint8_t mask = left >= 8 ? 0xff : static_cast<uint8_t>(0xff << (8 - left));
            same = (address.bytes[i] & mask) == (network.base.bytes[i] & mask);
        }
        if (same) return true;
    }
    return false;
}

IpAddress ClientOf(const IpAddress& peer, std::optional<std::string_view> headerValue, const TrustedFronts& fronts) {
    // A header from a peer outside the fronts is ignored, and a front's header that is not one
    // address after trimming leaves the peer as the client.
    if (!headerValue || !fronts.Contains(peer)) return peer;
    return ParseIpAddress(Trim(*headerValue)).value_or(peer);
}

bool MayReadOperatorPages(const IpAddress& peer, const TrustedFronts& fronts) {
    return IsLoopback(peer) || fronts.Contains(peer);
}
