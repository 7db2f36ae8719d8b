/*
 * Starts a program as a child process with its standard output sent into a pipe, collects that
 * output and waits for the child to exit. Tests use these calls to drive separate executables.
 * StartChild creates the pipe and the process and records failure text when either fails. ReadAll
 * drains the pipe until ReadFile stops returning data, and WaitForExit bounds the wait and kills a
 * child that overruns. RunProbe chains the three and reports STILL_ACTIVE as the exit code when
 * the child could not be started or did not finish.
 */
#include "Child.h"

namespace {

// This must run straight after the failing call, so that GetLastError still holds that call's
// code.
std::string Failed(const char* call) {
    const DWORD error = GetLastError();
    return std::string(call) + " failed with error " + std::to_string(error);
}

}  // namespace

std::wstring OwnFolder() {
    // 32768 wide characters covers the longest extended path. The string is cut to the length
    // actually written, and the folder keeps its trailing backslash.
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind(L'\\') + 1);
}

Child StartChild(const std::wstring& program, const std::wstring& args, const std::wstring& folder) {
    // The pipe handles are created inheritable so the child can receive the write end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    Child child;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        child.failure = Failed("CreatePipe");
        return child;
    }
    child.output.Reset(readEnd);
    KernelHandle writer(writeEnd);
    // The read end is kept from the child, which needs only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // The program path is quoted as the first word of the command line, because the child parses
    // its arguments from the whole line.
    std::wstring commandLine = L"\"" + program + L"\" " + args;
    PROCESS_INFORMATION pi{};
    // Handle inheritance must be TRUE for the child to get the pipe's write end. An empty folder
    // makes the child start in the current one.
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        child.process.Reset(pi.hProcess);
        // The thread handle is not needed, so it is closed at once.
        CloseHandle(pi.hThread);
        child.id = pi.dwProcessId;
    } else {
        child.failure = Failed("CreateProcessW");
    }
    return child;
}

std::string ReadAll(Child& child) {
    std::string out;
    char buffer[512];
    DWORD n = 0;
    // The loop ends when ReadFile fails or returns zero bytes, which happens once no process holds
    // the write end any longer.
    while (child.output && ReadFile(child.output.Get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
        out.append(buffer, n);
    return out;
}

DWORD WaitForExit(Child& child, DWORD timeoutMs) {
    // A child that never started reports STILL_ACTIVE, the same value as a timeout.
    if (!child.process) return STILL_ACTIVE;
    if (WaitForSingleObject(child.process.Get(), timeoutMs) != WAIT_OBJECT_0) {
        // An overrunning child is killed with exit code 1 and given up to 5 s to go. The call
        // still reports STILL_ACTIVE, so a timeout cannot pass for a normal exit.
        TerminateProcess(child.process.Get(), 1);
        WaitForSingleObject(child.process.Get(), 5000);
        return STILL_ACTIVE;
    }
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(child.process.Get(), &code);
    return code;
}

ProbeResult RunProbe(const std::wstring& args, const std::wstring& program) {
    // With no program given, probe.exe in the test executable's own folder is run.
    Child child = StartChild(program.empty() ? OwnFolder() + L"probe.exe" : program, args);
    ProbeResult result;
    if (!child.process) {
        result.exitCode = STILL_ACTIVE;
        result.output = "not started: " + child.failure;
        return result;
    }
    // The output is drained before the wait, so a child writing more than the pipe holds is not
    // left blocked until the timeout kills it.
    result.output = ReadAll(child);
    std::erase(result.output, '\r');  // the probe's output is in text mode
    result.exitCode = WaitForExit(child, 20000);
    return result;
}
