// What the UI driver and the probe it loads into Tarvinel say to each other. The driver posts the
// probe message to Tarvinel's window with its own window in wParam; the probe, which sees the
// message through its message hook, answers with WM_COPYDATA: lines of "key=value" in UTF-8.
#pragma once

inline constexpr wchar_t kProbeMessageName[] = L"TarvinelUiProbe";
inline constexpr char kProbeHookName[] = "ProbeGetMessageHook";
inline constexpr unsigned long kProbeAnswerTag = 0x50524F42;  // "PROB"
// Posted the same way, it asks the probe to say when the program has taken up everything that waits
// for it: the probe answers from a timer, and a timer comes only when no posted message, input or
// painting is left in the thread's queue. The answer is WM_COPYDATA with this tag and no data.
inline constexpr wchar_t kDrainMessageName[] = L"TarvinelUiDrain";
inline constexpr unsigned long kDrainAnswerTag = 0x4452414E;  // "DRAN"
