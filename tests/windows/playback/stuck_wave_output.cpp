// A wave output that takes the player's buffers and never plays them, and whose reset does not
// return until the test lets it go (or half a minute has passed): the device a stop waits on when
// the system's sound code hangs. The player's tests bind it in place of winmm.dll.
#define _WINMM_  // these are the definitions, not imports
#include <windows.h>

#include <mmsystem.h>

namespace {

HANDLE gLetGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
volatile LONG gWritten = 0, gHeld = 0;

}  // namespace

extern "C" {

__declspec(dllexport) MMRESULT WINAPI
    waveOutOpen(LPHWAVEOUT device, UINT, LPCWAVEFORMATEX, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    *device = reinterpret_cast<HWAVEOUT>(0x5EED);
    if ((flags & CALLBACK_TYPEMASK) == CALLBACK_EVENT) SetEvent(reinterpret_cast<HANDLE>(callback));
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

__declspec(dllexport) MMRESULT WINAPI waveOutWrite(HWAVEOUT, LPWAVEHDR header, UINT) {
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    InterlockedIncrement(&gWritten);
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutReset(HWAVEOUT) {
    InterlockedExchange(&gHeld, 1);
    WaitForSingleObject(gLetGo, 30000);
    InterlockedExchange(&gHeld, 0);
    return MMSYSERR_NOERROR;
}

__declspec(dllexport) MMRESULT WINAPI waveOutClose(HWAVEOUT) { return MMSYSERR_NOERROR; }

// The buffers written so far, and whether a reset is held up now.
__declspec(dllexport) LONG WINAPI StuckWaveOutputWritten() { return InterlockedCompareExchange(&gWritten, 0, 0); }
__declspec(dllexport) BOOL WINAPI StuckWaveOutputHolding() { return InterlockedCompareExchange(&gHeld, 0, 0); }

__declspec(dllexport) void WINAPI StuckWaveOutputLetGo() { SetEvent(gLetGo); }

}  // extern "C"
