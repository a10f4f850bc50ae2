/*
 * Passes the modeless and modal dialog calls to USER32 with arguments and results unchanged; the
 * Ctl3d calls ignore their arguments and do nothing but answer TRUE.
 */
#include "shell/win32/dialog_layer.h"

HWND CustomCreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return CreateDialogParamA(instance, name, owner, proc, param);
}

INT_PTR CustomDialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(instance, name, owner, proc, param);
}

BOOL Ctl3dRegister(HINSTANCE) { return TRUE; }
BOOL Ctl3dAutoSubclass(HINSTANCE) { return TRUE; }
BOOL Ctl3dSubclassDlgEx(HWND, DWORD) { return TRUE; }
BOOL Ctl3dUnregister(HINSTANCE) { return TRUE; }
