// The one list of system functions bound by name: library, function. Bound.h and Bound.cpp expand it
// into the accessors, the slots and the table; include it only with TARVINEL_BOUND defined.
//
// The wave-output and audio-compression libraries are here rather than in the import table: neither is
// a KnownDLL, so Windows would look for them beside the program first.
TARVINEL_BOUND("", MultiByteToWideChar)
TARVINEL_BOUND("", WideCharToMultiByte)
TARVINEL_BOUND("wininet.dll", InternetOpenA)
TARVINEL_BOUND("wininet.dll", InternetConnectA)
TARVINEL_BOUND("wininet.dll", InternetCloseHandle)
TARVINEL_BOUND("wininet.dll", HttpSendRequestA)
TARVINEL_BOUND("wininet.dll", HttpQueryInfoA)
TARVINEL_BOUND("wininet.dll", InternetSetCookieA)
TARVINEL_BOUND("WinINet.dll", HttpOpenRequestA)
TARVINEL_BOUND("WinINet.dll", InternetReadFile)
TARVINEL_BOUND("urlmon", URLDownloadToFileW)
TARVINEL_BOUND("winmm.dll", waveOutOpen)
TARVINEL_BOUND("winmm.dll", waveOutPrepareHeader)
TARVINEL_BOUND("winmm.dll", waveOutWrite)
TARVINEL_BOUND("winmm.dll", waveOutUnprepareHeader)
TARVINEL_BOUND("winmm.dll", waveOutReset)
TARVINEL_BOUND("winmm.dll", waveOutClose)
TARVINEL_BOUND("msacm32.dll", acmStreamOpen)
TARVINEL_BOUND("msacm32.dll", acmStreamSize)
TARVINEL_BOUND("msacm32.dll", acmStreamPrepareHeader)
TARVINEL_BOUND("msacm32.dll", acmStreamConvert)
TARVINEL_BOUND("msacm32.dll", acmStreamUnprepareHeader)
TARVINEL_BOUND("msacm32.dll", acmStreamClose)
