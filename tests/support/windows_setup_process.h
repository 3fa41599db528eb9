// The real tessavon-setup.exe started by a test with CreateProcessW: any UTF-16 arguments (an unpaired surrogate
// included), its standard output and error read as it runs, its movie workers found, and it stopped from outside.
#pragma once

#include <tlhelp32.h>
#include <windows.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "support/build_outputs.h"

namespace tessavon::setup::testing_support {

class WindowsSetupProcess {
public:
    // `arguments` follow the program's own name; `flags` go to CreateProcessW (CREATE_NEW_PROCESS_GROUP, say).
    explicit WindowsSetupProcess(const std::vector<std::u16string>& arguments, DWORD flags = 0) {
        std::u16string line = platform::quote_argument(setup_program.u16string());
        for (const std::u16string& argument : arguments) line += u' ' + platform::quote_argument(argument);
        std::wstring command_line(line.begin(), line.end());

        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE write_end = nullptr;
        if (!CreatePipe(&output_, &write_end, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = write_end;
        startup.hStdError = write_end;
        const std::wstring program = setup_program.native();
        const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                                            nullptr, nullptr, &startup, &process_);
        CloseHandle(write_end);
        CloseHandle(input);
        if (!started) throw std::runtime_error("CreateProcessW failed: " + std::to_string(GetLastError()));
        CloseHandle(process_.hThread);
        // Read while setup runs, not to the pipe's end: a process setup starts may keep a copy of its end (the
        // desktop process Wine starts for the first window does).
        reader_ = std::thread([this] {
            for (bool ended = false;;) {
                DWORD available = 0;
                if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return;
                if (available == 0) {
                    if (ended) return;
                    ended = WaitForSingleObject(process_.hProcess, 5) == WAIT_OBJECT_0;
                    continue;
                }
                char piece[4096];
                DWORD count = 0;
                if (!ReadFile(output_, piece, available < sizeof piece ? available : sizeof piece, &count, nullptr))
                    return;
                std::lock_guard lock(mutex_);
                output_text_.append(piece, count);
            }
        });
    }

    ~WindowsSetupProcess() {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
        finish();
        CloseHandle(output_);
        CloseHandle(process_.hProcess);
    }

    WindowsSetupProcess(const WindowsSetupProcess&) = delete;
    WindowsSetupProcess& operator=(const WindowsSetupProcess&) = delete;

    DWORD id() const { return process_.dwProcessId; }
    HANDLE handle() const { return process_.hProcess; }

    std::string output() const {
        std::lock_guard lock(mutex_);
        return output_text_;
    }

    // True once the output holds `text`; false when setup ends or `limit` passes first.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds limit) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output().find(text) == std::string::npos) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0)
                return output().find(text) != std::string::npos;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Waits for the end and for the last of the output; returns the exit code.
    DWORD finish() {
        WaitForSingleObject(process_.hProcess, INFINITE);
        if (reader_.joinable()) reader_.join();
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

    // The copies of itself that setup has started and that still run (its movie workers), opened so they can be
    // watched. (Wine's desktop process, which the first program of a session starts, is no worker.)
    std::vector<HANDLE> children() const {
        std::vector<HANDLE> found;
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return found;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID != process_.dwProcessId) continue;
            if (_wcsicmp(entry.szExeFile, setup_program.filename().c_str()) != 0) continue;
            if (HANDLE child =
                    OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
                if (WaitForSingleObject(child, 0) == WAIT_TIMEOUT) {
                    found.push_back(child);
                    continue;
                }
                CloseHandle(child);
            }
        }
        CloseHandle(snapshot);
        return found;
    }

    // Stops or restarts every thread of setup, so that it holds still at a chosen moment.
    void suspend() {
        for_each_thread([](HANDLE thread) { SuspendThread(thread); });
    }
    void resume() {
        for_each_thread([](HANDLE thread) { ResumeThread(thread); });
    }

private:
    template <typename Action>
    void for_each_thread(Action action) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snapshot == INVALID_HANDLE_VALUE) return;
        THREADENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
            if (entry.th32OwnerProcessID != process_.dwProcessId) continue;
            if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
                action(thread);
                CloseHandle(thread);
            }
        }
        CloseHandle(snapshot);
    }

    PROCESS_INFORMATION process_{};
    HANDLE output_ = nullptr;
    mutable std::mutex mutex_;
    std::string output_text_;
    std::thread reader_;
};

}  // namespace tessavon::setup::testing_support
