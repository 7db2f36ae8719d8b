// The code-page seam over the system's converters, bound by name.
#include "platform/Platform.h"
#include "util/CodePage.h"

#include "sys/Bound.h"

// The casts below treat char16_t buffers as wchar_t, which holds only while both types are two
// bytes wide.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

int PlatformMultiByteToUtf16(unsigned codePage, const char* src, int srcLength, char16_t* dst, int dstCapacity) {
    return bound::MultiByteToWideChar()(codePage, 0, src, srcLength, reinterpret_cast<wchar_t*>(dst), dstCapacity);
}

// Passes flags 0 and null default-character arguments, so results follow the conventions set out
// in CodePage.h.
int PlatformUtf16ToMultiByte(unsigned codePage, const char16_t* src, int srcLength, char* dst, int dstCapacity) {
    return bound::WideCharToMultiByte()(codePage, 0, reinterpret_cast<const wchar_t*>(src), srcLength, dst, dstCapacity,
                                        nullptr, nullptr);
}
