// Who may open a file or folder on Windows, read from its access list, for
// the tests of what the save gives its files and folders.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// The string form of the running user's identity ("S-1-5-21-...").
inline std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  std::vector<char> buffer(512);
  DWORD size = 0;
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// The identities that the access list of `path` grants anything to; false
// when the list cannot be read.
inline bool Grantees(const std::wstring& path, std::vector<std::wstring>& grantees) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  if (dacl == nullptr) grantees.push_back(L"(no list: everyone)");
  for (DWORD k = 0; dacl != nullptr && k < dacl->AceCount; ++k) {
    void* ace = nullptr;
    if (!GetAce(dacl, k, &ace) || static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    wchar_t* sid = nullptr;
    if (ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &sid)) {
      grantees.push_back(sid);
      LocalFree(sid);
    }
  }
  LocalFree(descriptor);
  return true;
}

// Success when the list of `path` grants the running user and no one else
// but the system itself (S-1-5-18, which Wine adds to every list it makes).
inline testing::AssertionResult OnlyTheUserIsGranted(const std::wstring& path) {
  const std::wstring user = UserSid();
  std::vector<std::wstring> grantees;
  if (user.empty()) return testing::AssertionFailure() << "the running user's identity cannot be read";
  if (!Grantees(path, grantees)) return testing::AssertionFailure() << "the access list cannot be read";
  bool userGranted = false;
  for (const std::wstring& sid : grantees) {
    if (sid == user) {
      userGranted = true;
    } else if (sid != L"S-1-5-18") {
      return testing::AssertionFailure() << "granted to another: " << testing::PrintToString(sid);
    }
  }
  if (!userGranted) return testing::AssertionFailure() << "not granted to the user";
  return testing::AssertionSuccess();
}

}  // namespace test_support
