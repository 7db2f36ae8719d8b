#include "answers/Request.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::string_view Request::Path() const { return std::string_view(target).substr(0, target.find('?')); }

std::string_view Request::Query() const {
    const size_t question = target.find('?');
    return question == std::string::npos ? std::string_view{} : std::string_view(target).substr(question + 1);
}

std::optional<std::string_view> Request::Header(std::string_view name) const {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : headers) {
        if (!SameName(key, name)) continue;
        if (found) return std::nullopt;
        found = value;
    }
    return found;
}
