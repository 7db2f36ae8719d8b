/*
 * Forwards code-page conversion to the platform's two converters, kept in file-scope pointers.
 * InstallPlatformCodePage must set them before the first conversion. Each call passes its
 * arguments through unchanged, so results follow the conventions in CodePage.h.
 */
#include "util/CodePage.h"

#include "util/Seam.h"

namespace {
MultiByteToUtf16Function gToUtf16 = nullptr;
Utf16ToMultiByteFunction gFromUtf16 = nullptr;
}  // namespace

int MultiByteToUtf16(unsigned codePage, const char* src, int srcLength, char16_t* dst, int dstCapacity) {
    return Installed(gToUtf16, "code page converter")(codePage, src, srcLength, dst, dstCapacity);
}

int Utf16ToMultiByte(unsigned codePage, const char16_t* src, int srcLength, char* dst, int dstCapacity) {
    return Installed(gFromUtf16, "code page converter")(codePage, src, srcLength, dst, dstCapacity);
}

void InstallPlatformCodePage(MultiByteToUtf16Function toUtf16, Utf16ToMultiByteFunction fromUtf16) {
    gToUtf16 = toUtf16;
    gFromUtf16 = fromUtf16;
}
