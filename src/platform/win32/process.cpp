// Child processes through CreateProcessW: one pipe for standard output and error, the null device as input,
// and an explicit handle list so that no other inheritable handle of ours reaches the child.
#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "platform/win32/wide_path.h"

namespace tessavon::setup::platform {
namespace {

// Owns one handle, so every early failure of a start closes what was opened.
class Handle {
public:
    explicit Handle(HANDLE value = nullptr) : value_(value == INVALID_HANDLE_VALUE ? nullptr : value) {}
    ~Handle() {
        if (value_ != nullptr) CloseHandle(value_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return value_; }
    HANDLE release() { return std::exchange(value_, nullptr); }
    void reset() {
        if (value_ != nullptr) CloseHandle(std::exchange(value_, nullptr));
    }

private:
    HANDLE value_;
};

class AttributeList {
public:
    AttributeList(DWORD count, const std::string& message) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        require(size > 0, message);
        memory_.assign(size, 0);
        require(InitializeProcThreadAttributeList(get(), count, 0, &size) != 0, message);
        initialised_ = true;
    }
    ~AttributeList() {
        if (initialised_) DeleteProcThreadAttributeList(get());
    }
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory_.data()); }

private:
    std::vector<unsigned char> memory_;
    bool initialised_ = false;
};

// Every child goes into one job that ends its processes when its last handle closes, which happens when this
// process ends for whatever reason: no worker outlives the setup that started it.
HANDLE children_job() {
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created == nullptr) return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

std::wstring command_line_of(const std::vector<std::string>& arguments) {
    std::u16string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) line.push_back(u' ');
        line += quote_argument(utf8_to_utf16(argument));
    }
    return std::wstring(line.begin(), line.end());
}

// A process's current folder has at most MAX_PATH - 2 characters before the backslash the system adds, and
// only in the plain form: CreateProcessW refuses a longer one, and Wine overruns a buffer on it. A longer folder
// is given by its short name; else the child starts in ours, which the callers allow, as they pass every path
// absolute.
std::wstring current_folder_of(const std::filesystem::path& folder) {
    return plain_path_within(folder, MAX_PATH - 2);
}

HANDLE handle_of(std::intptr_t value) {
    return reinterpret_cast<HANDLE>(value);
}

// Bounds one collection, so a child that writes without pause cannot keep the caller from its other duties.
constexpr std::size_t max_bytes_per_collection = 1 << 20;

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_folder, const ChildStartMessages& messages) {
    std::wstring command_line = command_line_of(arguments);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE ends[2] = {nullptr, nullptr};
    require(CreatePipe(&ends[0], &ends[1], &inheritable, 0) != 0, messages.output_pipe);
    Handle read_end(ends[0]);
    Handle write_end(ends[1]);
    require(SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0) != 0, messages.handles);

    Handle null_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    require(null_input.get() != nullptr, messages.input);

    HANDLE inherited[2] = {write_end.get(), null_input.get()};
    std::wstring application = extended_path(program);
    std::wstring folder = working_folder.empty() ? std::wstring() : current_folder_of(working_folder);
    HANDLE job = children_job();
    // Where the system can (Windows 10 on) the child is in the job from its creation, so that a setup ended at any
    // moment leaves none behind; elsewhere it is put there before it is resumed, and a setup ended between the
    // two would leave it suspended. Where jobs cannot nest it runs outside one rather than not at all.
    PROCESS_INFORMATION started{};
    bool in_job = false;
    for (bool with_job : {job != nullptr, false}) {
        AttributeList attributes(2, messages.setup);
        require(UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                          sizeof inherited, nullptr, nullptr) != 0,
                messages.handles);
        if (with_job && UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job, sizeof job,
                                                  nullptr, nullptr) == 0)
            continue;

        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = null_input.get();
        startup.StartupInfo.hStdOutput = write_end.get();
        startup.StartupInfo.hStdError = write_end.get();
        startup.lpAttributeList = attributes.get();
        if (CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo, &started) != 0) {
            in_job = with_job;
            break;
        }
        require(with_job, messages.start);
    }
    Handle process(started.hProcess);
    Handle thread(started.hThread);
    if (!in_job && job != nullptr) AssignProcessToJobObject(job, process.get());
    if (ResumeThread(thread.get()) == DWORD(-1)) {
        TerminateProcess(process.get(), 2);
        WaitForSingleObject(process.get(), INFINITE);
        throw SetupError(messages.start);
    }
    id_ = static_cast<int>(started.dwProcessId);
    output_ = reinterpret_cast<std::intptr_t>(read_end.release());
    exit_watch_ = reinterpret_cast<std::intptr_t>(process.release());
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        kill();
        reap(true);
    }
    CloseHandle(handle_of(output_));
    CloseHandle(handle_of(exit_watch_));
}

void ChildProcess::collect_output(std::string& output, std::size_t limit) {
    char piece[4096];
    std::size_t taken = 0;
    while (taken < max_bytes_per_collection) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle_of(output_), nullptr, 0, nullptr, &available, nullptr) || available == 0) return;
        DWORD count = 0;
        if (!ReadFile(handle_of(output_), piece, std::min<DWORD>(available, sizeof piece), &count, nullptr) ||
            count == 0)
            return;
        taken += count;
        std::size_t room = limit > output.size() ? limit - output.size() : 0;
        output.append(piece, std::min<std::size_t>(room, count));
    }
}

bool ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    if (ended_) return true;
    WaitForSingleObject(handle_of(exit_watch_), static_cast<DWORD>(timeout.count()));
    return reap(false);
}

void ChildProcess::wait_for_exit() {
    if (!ended_) reap(true);
}

void ChildProcess::kill() {
    // A cancelled child counts as ended with exit code 2.
    if (!ended_) TerminateProcess(handle_of(exit_watch_), 2);
}

bool ChildProcess::reap(bool block) {
    if (WaitForSingleObject(handle_of(exit_watch_), block ? INFINITE : 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    ended_ = true;
    exit_code_ = GetExitCodeProcess(handle_of(exit_watch_), &code) ? code : 255;
    return true;
}

void end_with_parent() {
    // The parent started us in its job (or put us there before resuming us), which ends us when the parent ends.
}

}  // namespace tessavon::setup::platform
