// The control for the planted-library test: a program that imports winmm and msacm32 the ordinary
// way. Started beside the planted ones, it shows whether this system loads a planted library at all.
// Prints, for each, "planted" or "system".
#include <windows.h>

#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <cstdio>

int main() {
    std::printf("winmm %s\n", waveOutGetNumDevs() == 4242 ? "planted" : "system");
    std::printf("msacm32 %s\n", acmGetVersion() == 4242 ? "planted" : "system");
    return 0;
}
