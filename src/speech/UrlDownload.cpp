#include "speech/UrlDownload.h"

#include "util/Seam.h"

namespace {
UrlDownloader* gPlatformDownloader = nullptr;
UrlDownloader* gDownloader = nullptr;
}  // namespace

UrlDownloader& Downloader() { return gDownloader ? *gDownloader : *Installed(gPlatformDownloader, "URL downloader"); }

UrlDownloader* SetUrlDownloaderForTesting(UrlDownloader* downloader) {
    UrlDownloader* previous = gDownloader;
    gDownloader = downloader;
    return previous;
}

void InstallPlatformUrlDownloader(UrlDownloader* downloader) { gPlatformDownloader = downloader; }
