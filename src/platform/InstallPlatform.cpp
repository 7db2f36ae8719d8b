// Built into each platform's library: the same hand-over, with that platform's sides.
#include "platform/Platform.h"
#include "util/CodePage.h"
#include "util/Fatal.h"
#include "util/Pump.h"

void InstallPlatform() {
    InstallPlatformClock(&PlatformLocalClock);
    InstallPlatformPump(&PlatformPumpEvents);
    InstallPlatformFileSystem(&PlatformFileSystem());
    InstallFatalReport(&ShowFatalReportAndExit);
    InstallPlatformCodePage(&PlatformMultiByteToUtf16, &PlatformUtf16ToMultiByte);
    InstallPlatformInternetLibrary(&PlatformInternetLibrary());
    InstallPlatformUrlDownloader(&PlatformUrlDownloader());
}
