// <windows.h> for the Win32 platform's own .cpp files, and only for them: it
// comes first, and the macros it defines over the program's names (RGB,
// MB_OK, IDOK, MessageBox, the tooltip's TTF_* and TTI_*, ...) are taken back at once, so that the
// platform's headers mean the same here as everywhere. The platform's
// constants have the Windows values.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#undef RGB
#undef MB_OK
#undef MB_ICONERROR
#undef MB_ICONWARNING
#undef MB_ICONINFORMATION
#undef MB_YESNOCANCEL
#undef MB_YESNO
#undef MB_ICONQUESTION
#undef MB_DEFBUTTON1
#undef MB_DEFBUTTON2
#undef IDOK
#undef IDCANCEL
#undef IDYES
#undef IDNO
#undef MessageBox
#undef DeleteFile
#undef ReplaceFile
#undef TTF_IDISHWND
#undef TTF_TRACK
#undef TTI_NONE
#undef TTI_INFO
#undef TTI_WARNING
#undef TTI_ERROR
