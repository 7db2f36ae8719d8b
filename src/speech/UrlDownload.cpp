/*
 * One seam holds the URL downloader: start-up installs the platform's, tests may replace it, and
 * Downloader() returns the current one.
 */
#include "speech/UrlDownload.h"

#include "util/Seam.h"

namespace {
Seam<UrlDownloader> gDownloader("URL downloader");
}

UrlDownloader& Downloader() { return gDownloader.Get(); }

UrlDownloader* SetUrlDownloaderForTesting(UrlDownloader* downloader) { return gDownloader.SetForTesting(downloader); }

void InstallPlatformUrlDownloader(UrlDownloader* downloader) { gDownloader.Install(downloader); }
