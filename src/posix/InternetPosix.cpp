// The native build has no internet library: every open fails, so a request ends with the failure
// result before anything else is called.
#include "platform/Platform.h"

namespace {

// Each call gives the library's failure answer: a null handle, false, or Failed for a header
// query.
class NoInternet : public InternetLibrary {
  public:
    InternetHandle InternetOpenA(const char*, uint32_t, const char*, const char*, uint32_t) override { return nullptr; }
    InternetHandle InternetConnectA(InternetHandle, const char*, uint16_t, const char*, const char*, uint32_t, uint32_t,
                                    uintptr_t) override {
        return nullptr;
    }
    InternetHandle HttpOpenRequestA(InternetHandle, const char*, const char*, const char*, const char*, const char**,
                                    uint32_t, uintptr_t) override {
        return nullptr;
    }
    bool HttpSendRequestA(InternetHandle, const char*, uint32_t, const void*, uint32_t) override { return false; }
    // The byte count is cleared when a pointer is given, so a caller that reads it after a failed
    // read sees zero rather than whatever it held before.
    bool InternetReadFile(InternetHandle, void*, uint32_t, uint32_t* bytesRead) override {
        if (bytesRead) *bytesRead = 0;
        return false;
    }
    QueryAnswer HttpQueryInfoA(InternetHandle, uint32_t, void*, uint32_t*, uint32_t*) override {
        return QueryAnswer::Failed;
    }
    // Closing reports failure too, since no handle this library hands out is ever open.
    bool InternetCloseHandle(InternetHandle) override { return false; }
    bool InternetSetCookieA(const char*, const char*, const char*) override { return false; }
};

}  // namespace

InternetLibrary& PlatformInternetLibrary() {
    // A function-local static, built on the first call, is the one instance every caller shares.
    static NoInternet library;
    return library;
}
