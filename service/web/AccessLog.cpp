/*
 * Builds one access-log line per answer (method, path and status) and writes it to stderr in a
 * single fwrite.
 */
#include "web/AccessLog.h"

#include <cstdio>

std::string EscapeForLog(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Keeps printable ASCII other than backslash and quote. A tab (0x09) becomes \x09 and a
        // space \x20.
        if (b > 0x20 && b < 0x7F && c != '\\' && c != '"') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
}

void LogAnswer(std::string_view method, std::string_view path, int status) {
    // One write per line, so that lines of connections answered at once never interleave.
    std::string line = EscapeForLog(method);
    line += ' ';
    // A method of "-" marks a refused head, whose path text comes from the caller and is written
    // unescaped.
    line += method == "-" ? std::string(path) : EscapeForLog(path);
    line += ' ';
    line += std::to_string(status);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}
