/* Prints the controls of the visible top-level windows whose title holds TEXT: each text,
 * buttons with their id and whether they can be pressed, check boxes with their tick; with
 * --click ID it then presses the button of that id in each such window. Under Wine no
 * other tool reads a window's controls, and a setup's pages are told apart by them.
 * Built by tools/windows-installer-check with MinGW-w64.
 * Usage: windowtexts.exe TEXT [--click ID]; exit status 1 when no window matched. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const wchar_t* wanted;
static int click;
static int found;

static void put(const wchar_t* text) {
    char utf8[4096];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
    fputs(utf8, stdout);
}

static BOOL CALLBACK control(HWND h, LPARAM unused) {
    wchar_t cls[64];
    wchar_t text[1024];
    (void)unused;
    if (!IsWindowVisible(h)) {
        return TRUE;
    }
    GetClassNameW(h, cls, 64);
    GetWindowTextW(h, text, 1024);
    if (text[0] == L'\0') {
        return TRUE;
    }
    if (wcscmp(cls, L"Button") == 0) {
        const LONG type = GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX) {
            fputs(SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED ? "[x] " : "[ ] ", stdout);
        } else {
            printf("button %d%s: ", GetDlgCtrlID(h), IsWindowEnabled(h) ? "" : " (off)");
        }
    }
    put(text);
    fputs("\n", stdout);
    return TRUE;
}

static BOOL CALLBACK window(HWND h, LPARAM unused) {
    wchar_t title[512];
    (void)unused;
    if (!IsWindowVisible(h)) {
        return TRUE;
    }
    GetWindowTextW(h, title, 512);
    if (wcsstr(title, wanted) == NULL) {
        return TRUE;
    }
    found = 1;
    fputs("window: ", stdout);
    put(title);
    fputs("\n", stdout);
    EnumChildWindows(h, control, 0);
    if (click != 0) {
        HWND button = GetDlgItem(h, click);
        if (button != NULL && IsWindowEnabled(button)) {
            PostMessageW(h, WM_COMMAND, MAKEWPARAM(click, BN_CLICKED), (LPARAM)button);
        }
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        fputs("usage: windowtexts.exe TEXT [--click ID]\n", stderr);
        return 2;
    }
    wanted = argv[1];
    if (argc > 3 && wcscmp(argv[2], L"--click") == 0) {
        click = _wtoi(argv[3]);
    }
    EnumWindows(window, 0);
    return found ? 0 : 1;
}
