// The audio address made from the client's Host line goes into the page as it is, inside quotes,
// and the client cuts it out between two fixed markers. So an address is only ever made from a
// host name or bracketed address with an optional port; it holds no byte that would need escaping
// or end the attribute or the line; and the page frames exactly it.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "answers/Pages.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool IsAddressByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '_' || c == ':' || c == '/' || c == '[' || c == ']';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int servicePort = static_cast<int>(static_cast<unsigned>(in.Int()) % 65536);
    const std::string_view id = "0123456789abcdef0123456789abcdef";
    const std::string_view host = in.Piece();

    const std::optional<std::string> address = AudioAddress(host, servicePort, id);
    if (!address) return 0;

    Check(!host.empty());
    for (const char c : *address) Check(IsAddressByte(c));
    Check(address->starts_with("http://" + std::string(host)));
    Check(address->ends_with("/audio/" + std::string(id) + ".mp3"));
    // A port is added only when the client named none; either way there is at most one after the host.
    const std::string_view authority = std::string_view(*address).substr(7, address->size() - 7 - 7 - id.size() - 4);
    const size_t close = authority.rfind(']');
    const std::string_view afterHost = authority.substr(close == std::string_view::npos ? 0 : close + 1);
    Check(afterHost.find(':') == afterHost.rfind(':'));
    Check(authority.find('/') == std::string_view::npos);

    const std::string page = AnswerPage(*address);
    const std::string before = "Products/MediaPlayer/' src='";
    const std::string after = "' width='0' height='0' autostart";
    const size_t start = page.find(before);
    Check(start != std::string::npos);
    const size_t end = page.find(after, start + before.size());
    Check(end != std::string::npos);
    Check(page.substr(start + before.size(), end - start - before.size()) == *address);
    return 0;
}
