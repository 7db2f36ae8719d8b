// What each platform supplies to the core's seams: src/sys for Windows, src/posix for the native
// build. The core knows neither; InstallPlatform hands every seam its side, and every program calls
// it first thing. Tests and tools may also reach a platform side directly through these names.
#pragma once

#include "http/Internet.h"
#include "speech/UrlDownload.h"
#include "util/Clock.h"
#include "util/Files.h"
#include "util/Text.h"

void InstallPlatform();

LocalTime PlatformLocalClock();
void PlatformPumpEvents();
FileSystem& PlatformFileSystem();
[[noreturn]] void ShowFatalReportAndExit(const Text& report);
int PlatformMultiByteToUtf16(unsigned codePage, const char* src, int srcLength, char16_t* dst, int dstCapacity);
int PlatformUtf16ToMultiByte(unsigned codePage, const char16_t* src, int srcLength, char* dst, int dstCapacity);
InternetLibrary& PlatformInternetLibrary();
UrlDownloader& PlatformUrlDownloader();
