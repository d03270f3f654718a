// quillognt.com, the window program's companion for consoles. quillognt.exe is a Windows
// program without a console, so that Explorer and shortcuts start it without a console
// window flashing up; but cmd.exe neither waits for such a program nor sets %ERRORLEVEL%
// from it, and what it writes reaches no console. Attaching the window program to its
// parent's console afterwards cannot change that: cmd has already gone on to the next
// prompt. Typed as `quillognt`, cmd.exe (and PowerShell) take the .com before the .exe
// (PATHEXT), and this console program runs the window program with the same command line,
// hands its output on to the console, waits for it and ends with its exit status.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/platform.h"

namespace {

std::atomic<HANDLE> running = nullptr;

BOOL WINAPI onBreak(DWORD) {
    // The program has no console, so Ctrl+C and Ctrl+Break reach only this one.
    if (const HANDLE program = running.load(); program != nullptr) {
        TerminateProcess(program, STATUS_CONTROL_C_EXIT);
    }
    return TRUE;
}

// Hands on what the program writes to `to`, as bytes: its messages are UTF-8, and the
// console shows them so while the console setup lasts. Once `to` fails (closed,
// detached) the rest is still read, so the program never blocks on a full pipe.
void relay(HANDLE from, HANDLE to) {
    char buffer[4096];
    DWORD n = 0;
    bool open = to != nullptr && to != INVALID_HANDLE_VALUE;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) != FALSE && n > 0) {
        for (DWORD at = 0, done = 0; open && at < n; at += done) {
            open = WriteFile(to, buffer + at, n - at, &done, nullptr) != FALSE && done > 0;
        }
    }
    CloseHandle(from);
}

// The command line after the program's own name, as it was typed: the program gets the
// same arguments, quotes and all. The name is split off as CommandLineToArgvW does it.
std::wstring_view argumentsOf(const wchar_t* line) {
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') {
            ++p;
        }
        if (*p == L'"') {
            ++p;
        }
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') {
            ++p;
        }
    }
    return p;
}

std::string utf8(std::wstring_view w) {
    if (w.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

int cannotStart(const std::filesystem::path& program, DWORD code) {
    wchar_t* text = nullptr;
    FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view why = text != nullptr ? text : L"";
    while (!why.empty() && (why.back() == L'\r' || why.back() == L'\n' || why.back() == L' ')) {
        why.remove_suffix(1);
    }
    std::fprintf(stderr, "%s: Cannot start \"%s\": %s\n", utf8(program.stem().native()).c_str(),
                 utf8(program.native()).c_str(), utf8(why).c_str());
    if (text != nullptr) {
        LocalFree(text);
    }
    return 1;
}

}  // namespace

int main() {
    const platform::os::ConsoleSetup console;

    // The window program of the same name beside this one, whatever the folder is called.
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::filesystem::path program = std::filesystem::path(self).replace_extension(L".exe");

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (CreatePipe(&outRead, &outWrite, &inherited, 0) == FALSE ||
        CreatePipe(&errRead, &errWrite, &inherited, 0) == FALSE) {
        return cannotStart(program, GetLastError());
    }
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The console's own input is no handle for a program without a console (Wine refuses
    // to start it then); the window program reads no input anyway, only a redirection is
    // handed on.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD consoleMode = 0;
    startup.hStdInput = GetConsoleMode(input, &consoleMode) != FALSE ? nullptr : input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    std::wstring line = L"\"" + program.native() + L"\"";
    line += argumentsOf(GetCommandLineW());
    PROCESS_INFORMATION started{};
    SetConsoleCtrlHandler(onBreak, TRUE);
    const BOOL ok = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
    const DWORD startError = GetLastError();
    // Only the program holds the writing ends now: the relays end when it does.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (ok == FALSE) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return cannotStart(program, startError);
    }
    running = started.hProcess;
    CloseHandle(started.hThread);

    std::thread out(relay, outRead, GetStdHandle(STD_OUTPUT_HANDLE));
    std::thread err(relay, errRead, GetStdHandle(STD_ERROR_HANDLE));
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(started.hProcess, &status);
    out.join();
    err.join();
    return static_cast<int>(status);
}
