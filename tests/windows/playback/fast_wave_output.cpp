// A wave output that plays each buffer the moment it is written, in order, and keeps a count and a
// checksum of the PCM it was handed: with it a test plays hours of sound in seconds, where the ALSA
// file device plays a few times faster than real time. Tests bind it in place of winmm.dll.
#define _WINMM_  // these are the definitions, not imports
#include <windows.h>

#include <mmsystem.h>

#include <deque>

namespace {

// One device at a time, as the player opens it. Its thread hands the buffers back, oldest first,
// and wakes the player as the real device does.
struct Device {
    CRITICAL_SECTION lock;
    std::deque<WAVEHDR*> queued;
    HANDLE wake = nullptr;      // a buffer was written, or the device closes
    HANDLE callback = nullptr;  // the player's event
    HANDLE thread = nullptr;
    bool closing = false;
};
Device* gDevice = nullptr;

constexpr unsigned long long kFnvStart = 14695981039346656037ull;
volatile LONGLONG gBytes = 0;
volatile LONGLONG gSum = static_cast<LONGLONG>(kFnvStart);  // FNV-1a of every byte played, in order

void Played(const WAVEHDR* header) {
    auto h = static_cast<unsigned long long>(gSum);
    const auto* p = reinterpret_cast<const unsigned char*>(header->lpData);
    for (DWORD i = 0; i < header->dwBufferLength; i++) h = (h ^ p[i]) * 1099511628211ull;
    gSum = static_cast<LONGLONG>(h);
    gBytes = gBytes + header->dwBufferLength;
}

// Hands back every buffer queued; true while the device stays open.
bool HandBack(Device& d, bool play) {
    EnterCriticalSection(&d.lock);
    while (!d.queued.empty()) {
        WAVEHDR* header = d.queued.front();
        d.queued.pop_front();
        if (play) Played(header);
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
    const bool open = !d.closing;
    LeaveCriticalSection(&d.lock);
    SetEvent(d.callback);
    return open;
}

DWORD WINAPI DeviceThread(void* device) {
    auto& d = *static_cast<Device*>(device);
    do WaitForSingleObject(d.wake, INFINITE);
    while (HandBack(d, true));
    return 0;
}

}  // namespace

extern "C" {

__declspec(dllexport) MMRESULT WINAPI
    waveOutOpen(LPHWAVEOUT device, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (gDevice || (flags & CALLBACK_TYPEMASK) != CALLBACK_EVENT) return MMSYSERR_ALLOCATED;
    auto* d = new Device;
    InitializeCriticalSection(&d->lock);
    d->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    d->callback = reinterpret_cast<HANDLE>(callback);
    d->thread = CreateThread(nullptr, 0, DeviceThread, d, 0, nullptr);
    gDevice = d;
    *device = reinterpret_cast<HWAVEOUT>(d);
    SetEvent(d->callback);
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutWrite(HWAVEOUT device, LPWAVEHDR header, UINT) {
    auto& d = *reinterpret_cast<Device*>(device);
    EnterCriticalSection(&d.lock);
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    d.queued.push_back(header);
    LeaveCriticalSection(&d.lock);
    SetEvent(d.wake);
    return MMSYSERR_NOERROR;
}

// What a reset takes back was never played.
__declspec(dllexport) MMRESULT WINAPI waveOutReset(HWAVEOUT device) {
    HandBack(*reinterpret_cast<Device*>(device), false);
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutClose(HWAVEOUT device) {
    auto* d = reinterpret_cast<Device*>(device);
    EnterCriticalSection(&d->lock);
    d->closing = true;
    LeaveCriticalSection(&d->lock);
    SetEvent(d->wake);
    WaitForSingleObject(d->thread, INFINITE);
    CloseHandle(d->thread);
    CloseHandle(d->wake);
    DeleteCriticalSection(&d->lock);
    delete d;
    gDevice = nullptr;
    return MMSYSERR_NOERROR;
}

// The PCM played since the library was loaded: its length in bytes and its FNV-1a checksum. Read it
// while no device is open.
__declspec(dllexport) void WINAPI FastWaveOutputPlayed(LONGLONG* bytes, LONGLONG* sum) {
    *bytes = gBytes;
    *sum = gSum;
}

}  // extern "C"
