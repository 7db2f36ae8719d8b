/*
 * Builds the HTML the speech service sends and the audio address placed in it. AudioAddress checks
 * the Host header before copying it into an address, and EscapeHtml is applied to every text put
 * into a page. A streamed answer is PageStart, then PageFiller any number of times, then PlayerEnd
 * or FailureEnd. AnswerPage joins the start and the player end without filler, and ErrorPage is a
 * page of its own.
 */
#include "answers/Pages.h"

namespace {

bool IsHostNameChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '_';
}

bool IsIpv6Char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
}

bool AllOf(std::string_view text, bool (*accept)(char)) {
    for (const char c : text) {
        if (!accept(c)) return false;
    }
    return true;
}

// One to five ASCII digits, e.g. "8080"; an empty port after a colon is refused.
bool IsPort(std::string_view text) {
    return !text.empty() && text.size() <= 5 && AllOf(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> AudioAddress(std::string_view hostHeader, int servicePort, std::string_view id) {
    std::string_view host = hostHeader;
    std::string_view port;
    // Bracketed IPv6 form, e.g. "[::1]:8080": "::1" is checked against the IPv6 characters and
    // ":8080" gives the port. close == 1 refuses "[]".
    if (host.starts_with('[')) {
        const size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1 || !AllOf(host.substr(1, close - 1), IsIpv6Char)) {
            return std::nullopt;
        }
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            port = rest.substr(1);
            if (!IsPort(port)) return std::nullopt;
        }
    } else {
        // The first colon splits a name from its port, e.g. "example.org:8080". "a:b:c" is refused
        // because "b:c" is not a port.
        const size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
            if (!IsPort(port)) return std::nullopt;
        }
        if (host.empty() || !AllOf(host, IsHostNameChar)) return std::nullopt;
    }
    // Appended piece by piece, like the pages below: see there.
    std::string address = "http://";
    // The whole Host value goes in unchanged, its port included, since every character of it was
    // checked above.
    address += hostHeader;
    if (port.empty() && servicePort != 80) {
        address += ':';
        address += std::to_string(servicePort);
    }
    address += "/audio/";
    address += id;
    address += ".mp3";
    return address;
}

// Replaces the five characters that could end element text or a quoted attribute. Every other
// byte, multi-byte UTF-8 included, is copied as it is.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The pages are built by appending to one string: g++ 12 at -O3 reports a false -Wrestrict inside
// chains of std::string's operator+ on literals.

std::string PageStart() {
    return "<!DOCTYPE html>\n"
           "<html><head><meta charset=\"utf-8\"><title>Tarvinel speech</title></head>\n"
           "<body>\n";
}

// "<!--" plus 2048 spaces plus "-->\n" is 2056 bytes, more than one 2048-byte block, and it holds
// no quote, so neither marker can appear in it.
std::string PageFiller() {
    std::string filler = "<!--";
    filler.append(2048, ' ');
    filler += "-->\n";
    return filler;
}

std::string PlayerEnd(std::string_view audioAddress) {
    const std::string address = EscapeHtml(audioAddress);
    // The escaped address goes into the src attribute, the link and its text. Escaping keeps a
    // quote in it from ending the attribute before the closing marker.
    std::string end = "<embed type='audio/mpeg' pluginspage='/Products/MediaPlayer/' src='";
    end += address;
    end += "' width='0' height='0' autostart='true'>\n<p><a href='";
    end += address;
    end += "'>";
    end += address;
    end += "</a></p>\n";
    // The sentence times beside the audio; after the player element, as no marker may follow it.
    if (address.ends_with(".mp3")) {
        const std::string stem = address.substr(0, address.size() - 4);
        end += "<p>Sentence times: <a href='";
        end += stem;
        end += ".lrc'>LRC</a> <a href='";
        end += stem;
        end += ".srt'>SRT</a></p>\n";
    }
    end += "</body></html>\n";
    return end;
}

std::string FailureEnd(std::string_view message) {
    std::string end = "<p>";
    end += EscapeHtml(message);
    end += "</p>\n</body></html>\n";
    return end;
}

// The same bytes as a streamed answer that had no filler and ended with the player.
std::string AnswerPage(std::string_view audioAddress) { return PageStart() + PlayerEnd(audioAddress); }

std::string ErrorPage(int status, std::string_view message) {
    // The code is written into both the title and the heading.
    const std::string code = std::to_string(status);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>";
    page += code;
    page += " - Tarvinel speech</title></head>\n<body>\n<h1>";
    page += code;
    page += "</h1>\n<p>";
    page += EscapeHtml(message);
    page += "</p>\n</body></html>\n";
    return page;
}
