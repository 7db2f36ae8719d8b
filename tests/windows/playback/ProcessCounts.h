// What this process holds: its threads and its kernel handles, for tests that look for leaks.
#pragma once

#include <cstdint>
#include <vector>

#include "sys/Win.h"

#include <tlhelp32.h>
#include <winternl.h>

template <typename Function>
Function NtFunction(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

// Threads of this process that run this program's own code: started at an address inside its
// image. The system's helper threads (sound, thread pools) come and go as they please and are left
// out. Wine tells a thread's start address only once the thread has begun to run (until then it
// reads 0), so the count is taken when every thread has: a thread just created is not missed.
inline int OwnThreadCount() {
    using Query = NTSTATUS(NTAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);
    constexpr auto kStartAddress = static_cast<THREADINFOCLASS>(9);  // ThreadQuerySetWin32StartAddress
    const auto query = NtFunction<Query>("NtQueryInformationThread");
    const auto* image = reinterpret_cast<const uint8_t*>(GetModuleHandleW(nullptr));
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const uint8_t* imageEnd = image + nt->OptionalHeader.SizeOfImage;
    if (!query) return -1;

    for (const DWORD end = GetTickCount() + 5000;;) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return -1;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        int n = 0;
        bool unknown = false;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
            HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
            if (!thread) continue;
            const uint8_t* start = nullptr;
            if (query(thread, kStartAddress, &start, sizeof start, nullptr) == 0) {
                if (start >= image && start < imageEnd) n++;
                if (!start) unknown = true;
            }
            CloseHandle(thread);
        }
        CloseHandle(snapshot);
        if (!unknown || static_cast<int>(end - GetTickCount()) <= 0) return n;
        Sleep(1);
    }
}

// GetProcessHandleCount where the system answers it. Wine answers 0; its list of processes tells how
// far each one's handle table reaches (its size, not the handles in it), and every handle value up to
// there is asked for. Not its list of every handle (SystemHandleInformation): asked while other
// programs start or end, as they do when ctest runs tests side by side, Wine 8's server crashes, and
// every program connected to it hangs.
inline int HandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
    using Query = NTSTATUS(NTAPI*)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    const auto query = NtFunction<Query>("NtQuerySystemInformation");
    if (!query) return -1;
    constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<char> buffer(1 << 16);
    NTSTATUS status;
    ULONG needed = 0;
    while ((status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
           kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) return -1;
    ULONG reach = 0;
    for (size_t at = 0;;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
        if (reinterpret_cast<DWORD_PTR>(process->UniqueProcessId) == GetCurrentProcessId()) {
            reach = process->HandleCount;
            break;
        }
        if (process->NextEntryOffset == 0) return -1;
        at += process->NextEntryOffset;
    }
    int n = 0;
    for (ULONG i = 1; i <= reach; i++) {  // handle values are multiples of 4, from 4
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(i) * 4), &flags)) n++;
    }
    return n;
}
