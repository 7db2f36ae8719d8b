/*
 * Splits the target at its first '?' into path and query, and finds a header by name regardless of
 * ASCII case.
 */
#include "answers/Request.h"

#include "base/AsciiCase.h"

std::string_view Request::Path() const { return std::string_view(target).substr(0, target.find('?')); }

std::string_view Request::Query() const {
    const size_t question = target.find('?');
    return question == std::string::npos ? std::string_view{} : std::string_view(target).substr(question + 1);
}

std::optional<std::string_view> Request::Header(std::string_view name) const {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : headers) {
        if (!EqualsIgnoringAsciiCase(key, name)) continue;
        // A second match gives nullopt even if both values are equal.
        if (found) return std::nullopt;
        found = value;
    }
    return found;
}
