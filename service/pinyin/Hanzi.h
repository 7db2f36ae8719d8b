#pragma once

// A Han character: the unified ideographs, their extensions and compatibility forms, and 〇.
bool IsHanzi(char32_t c);
