/*
 * Gives tests a raw socket client that records every piece of an answer as it arrives, plus
 * helpers that build speech requests as the real client does and read answers back. StreamClient
 * connects in its constructor, stamps the send time in Send, and Read appends received bytes and
 * one Arrival per recv until a marker shows up, the peer closes or time runs out; closed_ is then
 * sticky. The free functions make test text, percent-encode it, build the request head, undo
 * chunked encoding, cut the audio address out of a page, and read peak memory from /proc.
 */
#include "StreamClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

StreamClient::StreamClient(int port, int receiveBuffer) {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect because the receive window is agreed during the handshake.
    if (socket_ >= 0 && receiveBuffer > 0)
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect leaves socket_ at -1, so Connected() is false and Send and Read do nothing.
    if (socket_ >= 0 && connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) HangUp();
}

StreamClient::~StreamClient() { HangUp(); }

void StreamClient::HangUp() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

bool StreamClient::Send(std::string_view bytes) {
    // Stamped before the first byte goes out, so arrival times measured against it include the
    // send.
    sentAt_ = Clock::now();
    while (socket_ >= 0 && !bytes.empty()) {
        const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return socket_ >= 0;
}

bool StreamClient::Read(std::chrono::milliseconds time, std::string_view until) {
    const auto deadline = Clock::now() + time;
    char buffer[65536];
    while (socket_ >= 0 && !closed_) {
        // Checked before every wait, so a marker already received ends the call at once with
        // false.
        if (!until.empty() && received_.find(until) != std::string::npos) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd ready{socket_, POLLIN, 0};
        // A poll timeout goes back to the loop, which then sees the deadline has passed.
        if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
        const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
        // recv returning 0 (orderly close) or an error both count as closed; later calls then
        // return true at once.
        if (got <= 0) {
            closed_ = true;
            break;
        }
        arrivals_.push_back({Clock::now(), static_cast<size_t>(got)});
        received_.append(buffer, static_cast<size_t>(got));
    }
    return closed_;
}

std::string ChineseText(size_t codePoints) {
    // Sentences with commas, as an article has them, all of three-byte code points. Each pair
    // carries its number, so that no two sentences are alike: the service keeps the pieces it has
    // made, and a text that repeated itself would be made in a blink, however long.
    static const char* const kDigits[] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    std::string text;
    // size() counts bytes and every character used is three bytes long, so resizing to
    // codePoints*3 never cuts one apart.
    for (size_t n = 1; text.size() < codePoints * 3; ++n) {
        std::string number;
        // Each decimal digit becomes its character, e.g. 12 becomes "一二".
        for (const char digit : std::to_string(n)) number += kDigits[digit - '0'];
        text += "第" + number + "天天气很好，我们一起去公园散步吧。小明说他要带上自己的第" + number + "个风筝！";
    }
    text.resize(codePoints * 3);
    return text;
}

std::string EncodeLikeClient(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Only ASCII letters and digits stay; everything else, spaces and '-' included, becomes
        // %XX with upper-case hex, e.g. "a b" becomes "a%20b".
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string SpeechRequestHead(std::string_view text, std::string_view host) {
    const std::string target = "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient(text);
    // No Connection header, so the service may keep the connection open after answering.
    std::string head = "GET " + target + " HTTP/1.1\r\nAccept: */*\r\nReferer: ";
    head += host;
    head += target + "\r\nAccept-Language: zh-cn\r\nHost: ";
    head += host;
    head += "\r\n\r\n";
    return head;
}

std::string ChunkedBody(const std::string& raw) {
    size_t at = raw.find("\r\n\r\n");
    if (at == std::string::npos) return "";
    at += 4;
    std::string body;
    for (;;) {
        const size_t lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos) return "";
        // stoul stops at the first non-hex character, so a chunk extension after ';' is ignored.
        // For "5\r\nhello\r\n0\r\n\r\n" the body is "hello".
        const size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
        at = lineEnd + 2;
        if (size == 0) return body;
        // A chunk that is cut off before its data and trailing CRLF makes the whole result empty,
        // not a partial body.
        if (raw.size() < at + size + 2) return "";
        body.append(raw, at, size);
        at += size + 2;
    }
}

std::string CutAddress(const std::string& page) {
    static const std::string kLeft = "Products/MediaPlayer/' src='";
    static const std::string kRight = "' width='0' height='0' autostart";
    const size_t a = page.find(kLeft);
    const size_t b = page.find(kRight);
    // Both markers are searched from the start of the page; a right marker that begins before the
    // end of the left one yields "".
    if (a == std::string::npos || b == std::string::npos || b < a + kLeft.size()) return "";
    return page.substr(a + kLeft.size(), b - a - kLeft.size());
}

long PeakRssKib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmHWM:    12345 kB"; stol skips the spaces and stops at the unit,
        // giving 12345.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}
