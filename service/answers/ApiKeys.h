#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bearer keys of --api-keys FILE: one key a line; blank lines and lines starting with # are
// skipped, spaces around a key are not part of it.
class ApiKeys {
  public:
    // nullopt, with the reason, when the file cannot be read or holds no key.
    static std::optional<ApiKeys> Load(const std::filesystem::path& file, std::string& error);
    static std::optional<ApiKeys> Parse(std::string_view text, std::string& error);

    // authorization: the whole Authorization header ("Bearer KEY"), absent when not sent.
    bool Admits(std::optional<std::string_view> authorization) const;

  private:
    std::vector<std::string> keys_;
};
