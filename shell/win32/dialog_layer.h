// The dialog calls of the kit's custom-controls library and the 3-D look
// calls of its 3-D control library. Neither library exists here, so this
// layer stands in their place: the dialogs are made by USER32 and the 3-D
// calls answer success (today's dialogs get the native look by themselves).
#pragma once

#include <windows.h>

// The custom-controls library's modeless and modal dialog calls.
HWND CustomCreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR CustomDialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param);

// The 3-D control library.
BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
BOOL Ctl3dSubclassDlgEx(HWND dialog, DWORD kinds);
BOOL Ctl3dUnregister(HINSTANCE instance);
