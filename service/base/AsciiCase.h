#pragma once

#include <string_view>

// Whether two names are the same with ASCII letters folded, as HTTP compares header names and
// schemes; no other byte is folded, whatever the locale.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
