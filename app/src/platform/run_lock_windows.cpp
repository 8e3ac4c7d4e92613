// The lock of run_lock.h on Windows: LockFileEx on one byte of the lock file.
//
// The locked byte lies far past the pid text: a Windows byte-range lock keeps
// other processes from reading the range it covers, and the process kept out
// must still read the holder's pid. Closing the handle, or the end of the
// process, frees the lock.
#if defined(_WIN32)

#include "platform/run_lock.h"

#include <windows.h>

namespace tarvo {

namespace {

constexpr DWORD kLockedByteHigh = 1;  // the byte at offset 2^32

std::wstring wide_path(const std::string& utf8) {
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
    return wide;
}

std::string system_message(DWORD code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return message;
}

std::optional<long> read_pid(HANDLE file) {
    char text[32];
    DWORD count = 0;
    OVERLAPPED at{};
    if (!ReadFile(file, text, sizeof text, &count, &at) || count == 0) return std::nullopt;
    return parse_pid_line(std::string_view(text, count));
}

void write_pid(HANDLE file) {
    std::string text = pid_line(static_cast<long>(GetCurrentProcessId()));
    DWORD written = 0;
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && SetEndOfFile(file)) {
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

}  // namespace

RunLock::~RunLock() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

RunLockAttempt take_run_lock(const std::string& path) {
    RunLockAttempt attempt;
    // Not inherited by the programs the window starts (the default).
    HANDLE file = CreateFileW(wide_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        attempt.error = system_message(GetLastError());
        return attempt;
    }
    OVERLAPPED at{};
    at.OffsetHigh = kLockedByteHigh;
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        if (error == ERROR_LOCK_VIOLATION) {
            attempt.outcome = RunLockAttempt::Outcome::held;
            attempt.holder_pid = read_pid(file);
        } else {
            attempt.error = system_message(error);
        }
        CloseHandle(file);
        return attempt;
    }
    write_pid(file);
    attempt.outcome = RunLockAttempt::Outcome::taken;
    attempt.lock = RunLock(reinterpret_cast<std::intptr_t>(file));
    return attempt;
}

}  // namespace tarvo

#endif
