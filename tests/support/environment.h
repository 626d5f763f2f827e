// Environment variables and a folder of one's own for tests, on POSIX and on
// Windows alike.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace test_support {

// Sets a variable; an empty value sets it empty where the system can (on
// Windows an empty value removes it, which the programs read the same way).
inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnv(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

// The variable's value, or nothing when it is not set.
inline std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// A new, empty folder under the system's temporary folder, named
// <prefix>.<random>; its path, without a delimiter at its end.
inline std::string MakeTempFolder(const std::string& prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / (prefix + "." + std::to_string(random() % 1000000000));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) return path.string();
  }
  return std::string();
}

}  // namespace test_support
