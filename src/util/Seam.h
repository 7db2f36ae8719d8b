// The seams' platform sides are handed to the core once, at start-up, by the platform's
// InstallPlatform (platform/Platform.h): the core never calls up into a platform by name.
#pragma once

#include <utility>

// Ends the process with a plain message: a program that forgot InstallPlatform must not run on.
[[noreturn]] void SeamMissing(const char* seam);

template <class T>
T* Installed(T* side, const char* seam) {
    if (!side) SeamMissing(seam);
    return side;
}

// One seam: the platform's side, and the one a test put in its place, which wins while it is set.
// Side is an interface or a function type. Constant-initialized, so it is ready before any code runs.
template <class Side>
class Seam {
  public:
    explicit constexpr Seam(const char* name) : name_(name) {}
    Side& Get() const { return testing_ ? *testing_ : *Installed(platform_, name_); }
    Side* SetForTesting(Side* side) { return std::exchange(testing_, side); }
    void Install(Side* side) { platform_ = side; }

  private:
    const char* name_;
    Side* platform_ = nullptr;
    Side* testing_ = nullptr;
};
