// Drives the real setup's wizard window as a person would: it starts tessavon-setup.exe, finds the window by
// its class name, clicks controls by their identifiers (BM_CLICK), types paths (WM_SETTEXT), presses keys
// (posted key messages), answers message boxes, reads the page back from the static texts and from the
// screen, and checks pixels where the look is fixed. One scenario per run:
//
//   tessavon-wizard-driver install    <setup.exe> <iso> <destination> <screenshots folder>
//   tessavon-wizard-driver cancel     <setup.exe> <iso> <destination> <screenshots folder>
//   tessavon-wizard-driver wrong-disc <setup.exe> <iso> <destination> <screenshots folder>
//   tessavon-wizard-driver scaled     <setup.exe> <iso> <destination> <screenshots folder>   (at 144 DPI; the
//                                     destination is not given to setup, which proposes its default)
//   tessavon-wizard-driver repair     <setup.exe> <iso> <installation> <screenshots folder>   (the installation
//                                     changed by the player first: its game and a data file)
//   tessavon-wizard-driver uninstall  <setup.exe> <iso> <installation> <screenshots folder>   (its copy of setup
//                                     in the window, as the list of programs' UninstallString runs it)
//
// The wrong disc is made beside the destination; its message box text is left in the screenshots folder as
// wrong-disc-message.txt (and the file's path as wrong-disc-path.txt) for the caller to compare.
// Exit code 0 when every check held; each failed check is printed.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "window_capture.h"

namespace fs = std::filesystem;
using namespace tessavon::setup::test;

namespace {

constexpr int id_primary = 1001;
constexpr int id_back = 1002;
constexpr int id_cancel = 1003;
constexpr int id_windows_card = 1006;
constexpr int id_steamdeck_card = 1007;
constexpr int id_start_menu_card = 1008;
constexpr int id_desktop_card = 1009;
constexpr int id_launch_card = 1010;
constexpr int id_disc_edit = 1011;
constexpr int id_destination_edit = 1012;

int failures = 0;
fs::path screenshots;
HWND wizard_window = nullptr;

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string hex_text(Pixel p) {
    char text[16];
    std::snprintf(text, sizeof(text), "#%02X%02X%02X", p.r, p.g, p.b);
    return text;
}

void check(bool condition, const std::string& what) {
    if (condition) return;
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
}

struct Fatal {
    std::string what;
};

[[noreturn]] void fatal(const std::string& what) {
    if (wizard_window != nullptr && IsWindow(wizard_window)) {
        try {
            Capture::client_area(wizard_window).save_bmp(screenshots / "failure.bmp");
        } catch (...) {
        }
    }
    throw Fatal{what};
}

// Waits up to `seconds` for the condition, polling.
bool wait_until(const std::function<bool()>& condition, double seconds) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (true) {
        if (condition()) return true;
        if (GetTickCount64() > end) return false;
        Sleep(50);
    }
}

std::wstring text_of(HWND window) {
    wchar_t buffer[4096] = {};
    // Through the window's own message, so it also reads controls of another process.
    SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

std::wstring class_of(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return buffer;
}

// The texts of the page's static controls, in creation order: title, subtitle, then the others.
std::vector<std::wstring> static_texts(HWND window) {
    std::vector<std::wstring> texts;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(class_of(child).c_str(), L"Static") == 0) texts.push_back(text_of(child));
    }
    return texts;
}

HWND static_with_text(HWND window, const std::wstring& text) {
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(class_of(child).c_str(), L"Static") == 0 && text_of(child) == text) return child;
    }
    return nullptr;
}

std::wstring page_title(HWND window) {
    const std::vector<std::wstring> texts = static_texts(window);
    return texts.empty() ? std::wstring() : texts.front();
}

void wait_for_title(HWND window, const std::wstring& title, double seconds) {
    if (!wait_until([&] { return page_title(window) == title; }, seconds)) {
        fatal("the page \"" + narrow(title) + "\" did not come; the page is \"" + narrow(page_title(window)) + "\"");
    }
}

HWND control(HWND window, int id) {
    HWND found = GetDlgItem(window, id);
    if (found == nullptr) fatal("no control " + std::to_string(id));
    return found;
}

void click(HWND window, int id) {
    PostMessageW(control(window, id), BM_CLICK, 0, 0);
}

bool is_checked(HWND window, int id) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(control(window, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return result == BST_CHECKED;
}

void type_text(HWND window, int id, const std::wstring& text) {
    SendMessageTimeoutW(control(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG,
                        5000, nullptr);
}

void press_key(HWND target, WPARAM key) {
    PostMessageW(target, WM_KEYDOWN, key, 1);
    PostMessageW(target, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001));
}

// The control with the keyboard focus in the wizard's thread.
HWND focused(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

void wait_for_focus(HWND window, int id, const std::string& what) {
    if (!wait_until([&] { return focused(window) == GetDlgItem(window, id); }, 10)) fatal(what);
}

HWND find_picker(HWND window, const std::wstring& title) {
    HWND picker = nullptr;
    const bool opened = wait_until(
        [&] {
            picker = FindWindowW(L"#32770", title.c_str());
            return picker != nullptr && IsWindowVisible(picker);
        },
        60);
    check(opened, "the picker \"" + narrow(title) + "\" opens");
    if (!opened) return nullptr;
    check(GetWindow(picker, GW_OWNER) == window, "the picker \"" + narrow(title) + "\" belongs to the wizard");
    return picker;
}

// A picker the wizard opened, found by its title, closed again as a user who changes their mind does.
void cancel_picker(HWND window, const std::wstring& title) {
    HWND picker = find_picker(window, title);
    if (picker == nullptr) return;
    PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
    check(wait_until([&] { return !IsWindow(picker); }, 20), "the picker \"" + narrow(title) + "\" closes");
}

// A message box owned by the wizard, with its caption.
HWND message_box(HWND owner, const std::wstring& caption, double seconds) {
    HWND box = nullptr;
    wait_until(
        [&] {
            for (HWND candidate = FindWindowExW(nullptr, nullptr, L"#32770", caption.c_str()); candidate != nullptr;
                 candidate = FindWindowExW(nullptr, candidate, L"#32770", caption.c_str())) {
                if (GetWindow(candidate, GW_OWNER) == owner && IsWindowVisible(candidate)) {
                    box = candidate;
                    return true;
                }
            }
            return false;
        },
        seconds);
    if (box == nullptr) fatal("no message box \"" + narrow(caption) + "\"");
    return box;
}

std::wstring message_box_text(HWND box) {
    HWND text = GetDlgItem(box, 0xFFFF);
    return text != nullptr ? text_of(text) : std::wstring();
}

// ---- The setup process ------------------------------------------------------------------------------------

std::wstring quote(const std::wstring& argument) {
    return L"\"" + argument + L"\"";
}

struct Setup {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    Setup(const fs::path& program, const std::vector<std::wstring>& arguments) {
        std::wstring line = quote(program.wstring());
        for (const std::wstring& argument : arguments) line += L" " + quote(argument);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process)) {
            fatal("cannot start " + narrow(program.wstring()));
        }
        const bool found = wait_until(
            [&] {
                for (HWND candidate = FindWindowExW(nullptr, nullptr, L"TessavonNativeSetup", nullptr);
                     candidate != nullptr;
                     candidate = FindWindowExW(nullptr, candidate, L"TessavonNativeSetup", nullptr)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(candidate, &owner);
                    if (owner == process.dwProcessId && IsWindowVisible(candidate)) {
                        window = candidate;
                        return true;
                    }
                }
                return false;
            },
            120);
        if (!found) fatal("the wizard window did not open");
        wizard_window = window;
    }

    ~Setup() {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }

    DWORD wait_for_exit(double seconds) {
        if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
            fatal("setup did not end");
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        wizard_window = nullptr;
        return code;
    }
};

// Holds a movie worker of setup (a child process converting one movie) still, as a slow machine would: the
// installation waits for it in its movie stage while the window goes on answering. Nothing of setup's own
// process is stopped. Released, the worker goes on.
class MovieWorkerHeld {
public:
    explicit MovieWorkerHeld(const Setup& run) {
        const bool caught = wait_until([&] { return catch_worker(run.process.dwProcessId); }, 120);
        check(caught, "a movie worker of the installation was seen");
    }
    ~MovieWorkerHeld() {
        for (HANDLE thread : held_) {
            ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    MovieWorkerHeld(const MovieWorkerHeld&) = delete;
    MovieWorkerHeld& operator=(const MovieWorkerHeld&) = delete;

private:
    bool catch_worker(DWORD setup) {
        HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        DWORD worker = 0;
        PROCESSENTRY32W process{};
        process.dwSize = sizeof(process);
        for (BOOL more = Process32FirstW(processes, &process); more; more = Process32NextW(processes, &process)) {
            if (process.th32ParentProcessID == setup && _wcsicmp(process.szExeFile, L"tessavon-setup.exe") == 0) {
                worker = process.th32ProcessID;
                break;
            }
        }
        CloseHandle(processes);
        if (worker == 0) return false;
        HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        THREADENTRY32 entry{};
        entry.dwSize = sizeof(entry);
        for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
            if (entry.th32OwnerProcessID != worker) continue;
            HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
            if (thread == nullptr) continue;
            if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
                CloseHandle(thread);
                continue;
            }
            held_.push_back(thread);
        }
        CloseHandle(threads);
        return !held_.empty();
    }

    std::vector<HANDLE> held_;
};

// ---- The look ---------------------------------------------------------------------------------------------

Pixel blend(Pixel a, Pixel b, int t) {
    return Pixel{a.r + (b.r - a.r) * t / 255, a.g + (b.g - a.g) * t / 255, a.b + (b.b - a.b) * t / 255};
}

const Pixel accent = hex(0x38CEEC);
const Pixel footer = hex(0x090C12);
const Pixel face = hex(0x111721);
const Pixel separator = hex(0x18202D);

void expect_pixel(const Capture& shot, int x, int y, Pixel expected, const std::string& what) {
    const Pixel seen = shot.at(x, y);
    check(seen == expected, what + " at (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + hex_text(seen) +
                                ", expected " + hex_text(expected));
}

Capture shoot(HWND window, const std::string& name) {
    // Let the page finish painting.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    Sleep(500);
    Capture shot = Capture::client_area(window);
    shot.save_bmp(screenshots / (name + ".bmp"));
    return shot;
}

// The header's stars: the generator, its seed and what each step gives.
struct Star {
    int x, y;
    Pixel colour;
};
std::vector<Star> header_stars(int width = 880, int height = 104) {
    std::uint32_t x = 311795;
    auto next = [&x] {
        x = 1664525u * x + 1013904223u;
        return x >> 8;
    };
    std::vector<Star> stars;
    for (int i = 0; i < 70; ++i) {
        const int column = static_cast<int>(next() % static_cast<std::uint32_t>(width));
        const int row = static_cast<int>(next() % static_cast<std::uint32_t>(height));
        const int t = static_cast<int>(next() % 110 + 30);
        stars.push_back(Star{column, row, blend(hex(0x0A101A), hex(0xC8E1FF), t)});
    }
    return stars;
}

void check_frame(HWND window, const Capture& shot) {
    check(text_of(window) == L"Tessavon Setup", "the window title");
    check(shot.width() == 880 && shot.height() == 660,
          "the client area is " + std::to_string(shot.width()) + " x " + std::to_string(shot.height()));
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR wanted = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    check((style & wanted) == wanted && (style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) == 0, "the window's styles");
    check((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) != 0, "the control-parent style");
    RECT frame{};
    GetWindowRect(window, &frame);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + std::max(0L, (work.right - work.left - (frame.right - frame.left)) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - (frame.bottom - frame.top)) / 2);
    check(std::abs(frame.left - x) <= 1 && std::abs(frame.top - y) <= 1, "the window is centred in the work area (at " +
                                                                             std::to_string(frame.left) + ", " +
                                                                             std::to_string(frame.top) + ")");

    // The first star, where the generator puts it at 96 DPI, unless the logo covers it.
    const std::vector<Star> stars = header_stars();
    const Star first = stars.front();
    check(first.x == static_cast<int>(((1664525ull * 311795 + 1013904223) % 4294967296ull >> 8) % 880),
          "the first star's column");
    expect_pixel(shot, first.x, first.y, first.colour, "the first star");
    // The accent rule under the band, across the whole width, and what lies either side of it.
    for (int x : {0, 300, 879}) {
        for (int y : {104, 105, 106}) expect_pixel(shot, x, y, accent, "the accent rule");
    }
    expect_pixel(shot, 10, 107, hex(0x080B11), "the step list under the rule");
    // The band's gradient at its two ends, in a column without stars.
    int column = 2;
    while (std::any_of(stars.begin(), stars.end(), [&](const Star& s) { return s.x == column; })) ++column;
    expect_pixel(shot, column, 0, hex(0x04070C), "the top of the header gradient");
    expect_pixel(shot, column, 103, blend(hex(0x04070C), hex(0x0C1421), 102 * 255 / 103),
                 "the bottom band of the header gradient");
    // The footer.
    expect_pixel(shot, 10, 650, footer, "the footer");
    expect_pixel(shot, 10, 586, separator, "the footer's separator");

    // Roles and styles of the controls.
    int statics = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (_wcsicmp(class_of(child).c_str(), L"Static") != 0) continue;
        // The title in light text, the subtitle muted.
        check(reinterpret_cast<INT_PTR>(GetPropW(child, L"Tessavon.Role")) == (statics == 0 ? 0 : 1),
              "the role of \"" + narrow(text_of(child)) + "\"");
        if (++statics == 2) break;
    }
    for (int id : {id_back, id_primary, id_cancel}) {
        check(GetPropW(control(window, id), L"Tessavon.Widget") != nullptr,
              "button " + std::to_string(id) + " carries its widget style");
    }
}

// A disabled button's face and border, the same for the primary and the secondary look.
void check_disabled_buttons_alike(const Capture& shot, int primary_x, int secondary_x, const std::string& when) {
    const int y = 605;
    const Pixel disabled_face = blend(footer, face, 120);
    expect_pixel(shot, primary_x + 8, y + 18, disabled_face, "the disabled primary button's face " + when);
    expect_pixel(shot, secondary_x + 8, y + 18, disabled_face, "the disabled secondary button's face " + when);
    expect_pixel(shot, primary_x, y + 18, separator, "the disabled primary button's border " + when);
    expect_pixel(shot, secondary_x, y + 18, separator, "the disabled secondary button's border " + when);
    // Above the captions the two buttons are the same, pixel for pixel, corners included.
    int different = 0;
    for (int row = y; row < y + 10; ++row) {
        for (int x = 0; x < 116; ++x) different += shot.at(primary_x + x, row) == shot.at(secondary_x + x, row) ? 0 : 1;
    }
    check(different == 0, std::to_string(different) + " pixels differ between the disabled buttons " + when);
}

// The 40 x 40 result icon at (266, 141): its ring in the accent and its fill.
void check_result_icon(const Capture& shot, Pixel ring, Pixel fill, const std::string& what) {
    expect_pixel(shot, 286, 142, ring, what + " icon's ring");
    expect_pixel(shot, 268 + 1, 161, fill, what + " icon's fill");
}

// ---- The folder as the user left it -----------------------------------------------------------------------

std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = narrow(fs::relative(entry.path(), folder).wstring());
        if (entry.is_directory()) {
            files[name + "/"] = "";
        } else {
            std::ifstream file(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << file.rdbuf();
            files[name] = bytes.str();
        }
    }
    return files;
}

// ---- Scenarios ----------------------------------------------------------------------------------------------

// Page 0 to page 3 with the mouse: Next, the desktop card, Next, Install.
void walk_to_install(HWND window, const fs::path& iso, const fs::path& destination, bool take_shots) {
    wait_for_title(window, L"Choose a version", 30);
    check(is_checked(window, id_windows_card) && !is_checked(window, id_steamdeck_card), "Windows is the version");
    check(IsWindowEnabled(control(window, id_back)) == FALSE, "Back is disabled on page 0");
    if (take_shots) {
        const Capture shot = shoot(window, "page0-version");
        check_frame(window, shot);
        expect_pixel(shot, 470 + 8, 605 + 18, blend(footer, face, 120), "the disabled Back button's face");
        expect_pixel(shot, 596 + 8, 605 + 18, accent, "the primary button's face");
    }
    click(window, id_primary);

    wait_for_title(window, L"Game disc", 30);
    check(text_of(control(window, id_disc_edit)) == iso.wstring(), "the disc image is the one given");
    if (take_shots) {
        const Capture shot = shoot(window, "page1-disc");
        expect_pixel(shot, 285, 294, hex(0x54D696), "the green dot of a disc image that is found");
    }
    click(window, id_primary);

    wait_for_title(window, L"Install location", 60);
    check(text_of(control(window, id_destination_edit)) == destination.wstring(), "the destination is the one given");
    check(is_checked(window, id_start_menu_card) && !is_checked(window, id_desktop_card),
          "the shortcut cards start from the options");
    click(window, id_desktop_card);
    check(wait_until([&] { return is_checked(window, id_desktop_card); }, 10), "the desktop card checks");
    if (take_shots) shoot(window, "page2-location");
    click(window, id_primary);

    wait_for_title(window, L"Ready to install", 30);
    check(text_of(control(window, id_primary)) == L"Install", "the primary button reads Install");
    if (take_shots) shoot(window, "page3-review");
}

// Install, and hold the installation in its movie stage.
std::unique_ptr<MovieWorkerHeld> start_installation(const Setup& run) {
    click(run.window, id_primary);
    auto held = std::make_unique<MovieWorkerHeld>(run);
    wait_for_title(run.window, L"Installing Tessavon", 30);
    return held;
}

int install(const fs::path& setup, const fs::path& iso, const fs::path& destination) {
    Setup run(setup, {L"--iso", iso.wstring(), L"--destination", destination.wstring()});
    HWND window = run.window;
    walk_to_install(window, iso, destination, true);
    std::unique_ptr<MovieWorkerHeld> held = start_installation(run);
    const Capture running = shoot(window, "page4-installing");
    check(IsWindowEnabled(control(window, id_primary)) == FALSE, "the primary button is disabled while installing");
    check_disabled_buttons_alike(running, 596, 470, "while installing");
    check(static_with_text(window, L"Preparing original movies and audio...") != nullptr,
          "the status line tells of the movies");
    // In the movie stage: two phases done, the bar past three quarters.
    expect_pixel(running, 266 + 580 * 3 / 4 - 4, 235, accent, "the progress bar's fill at the movie stage");
    expect_pixel(running, 846 - 4, 235, hex(0x161E2B), "the progress bar's track");
    held.reset();

    wait_for_title(window, L"Installation complete", 1500);
    const Capture done = shoot(window, "page5-complete");
    check_result_icon(done, hex(0x54D696), hex(0x0E2E22), "the success");
    check(text_of(control(window, id_primary)) == L"Finish", "the primary button reads Finish");
    check(IsWindowEnabled(control(window, id_cancel)) == FALSE, "Cancel is disabled at the end");
    check_disabled_buttons_alike(done, 736, 470, "at the end");
    check(is_checked(window, id_launch_card), "Launch Tessavon is offered, checked");
    // The demo's game is a placeholder, not a program: setup stays and says so.
    click(window, id_primary);
    HWND box = message_box(window, L"Tessavon Setup", 30);
    check(message_box_text(box) == L"Cannot launch the installed game",
          "the launch failure reads \"" + narrow(message_box_text(box)) + "\"");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    check(wait_until([&] { return !IsWindow(box); }, 10), "the message box closes");
    check(page_title(window) == L"Installation complete", "the end page stays after a failed launch");
    click(window, id_launch_card);
    check(wait_until([&] { return !is_checked(window, id_launch_card); }, 10), "Launch Tessavon unchecks");
    click(window, id_primary);
    const DWORD code = run.wait_for_exit(60);
    check(code == 0, "the exit code after a complete installation is " + std::to_string(code));
    return 0;
}

int cancel(const fs::path& setup, const fs::path& iso, const fs::path& destination) {
    // The folder already holds the user's own things; a cancelled installation leaves them as they were.
    fs::create_directories(destination / "saves");
    std::ofstream(destination / "saves" / "profile.txt") << "the user's own save\n";
    const auto before = snapshot(destination);

    Setup run(setup, {L"--iso", iso.wstring(), L"--destination", destination.wstring()});
    HWND window = run.window;
    walk_to_install(window, iso, destination, false);
    std::unique_ptr<MovieWorkerHeld> held = start_installation(run);
    click(window, id_cancel);
    HWND box = message_box(window, L"Cancel installation", 30);
    check(message_box_text(box) == L"Cancel installation? Your existing installation will be preserved.",
          "the cancel question reads \"" + narrow(message_box_text(box)) + "\"");
    PostMessageW(GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    check(wait_until([&] { return static_with_text(window, L"Cancelling installation...") != nullptr; }, 20),
          "the status line reads Cancelling installation...");
    check(IsWindowEnabled(control(window, id_cancel)) == FALSE, "Cancel is disabled once confirmed");
    shoot(window, "page4-cancelling");
    held.reset();

    wait_for_title(window, L"Installation cancelled", 600);
    const Capture stopped = shoot(window, "page5-cancelled");
    check_result_icon(stopped, hex(0xFFAA40), hex(0x342410), "the cancelled");
    check(static_with_text(window, L"Installation cancelled. Your existing installation is preserved.") != nullptr,
          "the cancellation's message is shown");
    check(text_of(control(window, id_primary)) == L"Close", "the primary button reads Close");
    click(window, id_primary);
    const DWORD code = run.wait_for_exit(60);
    check(code == 1, "the exit code after a cancelled installation is " + std::to_string(code));
    check(snapshot(destination) == before, "the folder is as it was before the installation");
    return 0;
}

int wrong_disc(const fs::path& setup, const fs::path& iso, const fs::path& destination, const fs::path& folder) {
    const fs::path not_a_disc = folder / "not-a-disc.iso";
    fs::create_directories(folder);
    std::ofstream(not_a_disc, std::ios::binary) << std::string(4096, 'x');
    Setup run(setup, {L"--iso", not_a_disc.wstring(), L"--destination", destination.wstring()});
    HWND window = run.window;
    wait_for_title(window, L"Choose a version", 30);

    // With the keyboard: Down to the Steam Deck card and Space checks it; a destination given on the command
    // line is the user's, so it stays. Up and Space go back; Enter is Next.
    wait_for_focus(window, id_windows_card, "the Windows card has the focus on page 0");
    press_key(control(window, id_windows_card), VK_DOWN);
    wait_for_focus(window, id_steamdeck_card, "Down moves to the Steam Deck card");
    press_key(control(window, id_steamdeck_card), VK_SPACE);
    check(wait_until([&] { return is_checked(window, id_steamdeck_card); }, 10), "Space checks the Steam Deck card");
    check(!is_checked(window, id_windows_card), "the Windows card is unchecked");
    press_key(control(window, id_steamdeck_card), VK_UP);
    wait_for_focus(window, id_windows_card, "Up moves back to the Windows card");
    press_key(control(window, id_windows_card), VK_SPACE);
    check(wait_until([&] { return is_checked(window, id_windows_card); }, 10), "Space checks the Windows card");
    press_key(control(window, id_windows_card), VK_RETURN);
    wait_for_title(window, L"Game disc", 30);
    check(text_of(control(window, id_disc_edit)) == not_a_disc.wstring(), "the disc image is the one given");

    // The disc picker opens with its title; closed without a choice, the path stays.
    click(window, 1004);
    cancel_picker(window, L"Select your Tessavon ISO");
    check(text_of(control(window, id_disc_edit)) == not_a_disc.wstring(), "a closed picker changes nothing");
    // Chosen through the picker: its file name box (the common dialog's combo box 0x47C) and Open.
    click(window, 1004);
    if (HWND picker = find_picker(window, L"Select your Tessavon ISO"); picker != nullptr) {
        HWND name = GetDlgItem(picker, 0x47C);
        check(name != nullptr, "the picker has its file name box");
        SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(iso.wstring().c_str()), SMTO_ABORTIFHUNG,
                            5000, nullptr);
        PostMessageW(picker, WM_COMMAND, IDOK, 0);
        check(wait_until([&] { return text_of(control(window, id_disc_edit)) == iso.wstring(); }, 20),
              "the file chosen in the picker is in the edit box");
    }
    // The wrong disc again, typed in.
    type_text(window, id_disc_edit, not_a_disc.wstring());
    click(window, id_primary);
    HWND box = message_box(window, L"Tessavon Setup", 60);
    const std::wstring message = message_box_text(box);
    check(!message.empty(), "the disc check's message is shown");
    // The script compares it with what --validate-iso reports for the same file.
    std::ofstream(screenshots / "wrong-disc-message.txt", std::ios::binary) << narrow(message);
    std::ofstream(screenshots / "wrong-disc-path.txt", std::ios::binary) << narrow(not_a_disc.wstring());
    shoot(window, "page1-wrong-disc");
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    check(wait_until([&] { return !IsWindow(box); }, 10), "the message box closes");
    check(page_title(window) == L"Game disc", "the wizard stays on the disc page");

    // The right disc typed in, then Enter in the edit box moves on.
    type_text(window, id_disc_edit, iso.wstring());
    HWND edit = control(window, id_disc_edit);
    PostMessageW(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(edit, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    wait_for_focus(window, id_disc_edit, "a click puts the focus in the edit box");
    press_key(edit, VK_RETURN);
    wait_for_title(window, L"Install location", 60);
    check(text_of(control(window, id_destination_edit)) == destination.wstring(),
          "the destination given stayed through the version change");
    click(window, 1005);
    cancel_picker(window, L"Choose the Tessavon installation folder");
    check(text_of(control(window, id_destination_edit)) == destination.wstring(),
          "a closed folder picker changes nothing");
    click(window, id_cancel);
    const DWORD code = run.wait_for_exit(60);
    check(code == 0, "the exit code after Cancel on page 2 is " + std::to_string(code));
    check(!fs::exists(destination), "nothing was made at the destination");
    return 0;
}

// At 144 DPI every layout number is scaled by 144 / 96 with MulDiv's rounding: the window, the controls, the
// header band (and so where its stars fall) and the accent rule. Started without a destination, the location
// page shows the default one with the system's separators, and its rows' dots are smooth.
int scaled(const fs::path& setup, const fs::path& iso) {
    Setup run(setup, {L"--iso", iso.wstring()});
    HWND window = run.window;
    wait_for_title(window, L"Choose a version", 30);
    const Capture shot = shoot(window, "page0-version-144dpi");
    auto scale = [](int value) { return MulDiv(value, 144, 96); };
    check(shot.width() == scale(880) && shot.height() == scale(660),
          "the client area at 144 DPI is " + std::to_string(shot.width()) + " x " + std::to_string(shot.height()));
    struct Placed {
        int id;
        int x, y, right, bottom;
    };
    const Placed controls[] = {{id_back, 470, 605, 586, 641},
                               {id_primary, 596, 605, 712, 641},
                               {id_cancel, 736, 605, 852, 641},
                               {id_windows_card, 266, 211, 846, 287},
                               {id_steamdeck_card, 266, 301, 846, 377}};
    for (const Placed& c : controls) {
        RECT rect{};
        GetWindowRect(control(window, c.id), &rect);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        check(rect.left == scale(c.x) && rect.top == scale(c.y) && rect.right == scale(c.right) &&
                  rect.bottom == scale(c.bottom),
              "control " + std::to_string(c.id) + " lies at (" + std::to_string(rect.left) + ", " +
                  std::to_string(rect.top) + ")-(" + std::to_string(rect.right) + ", " + std::to_string(rect.bottom) +
                  ")");
    }
    for (int y = scale(104); y < scale(107); ++y) expect_pixel(shot, 700, y, accent, "the accent rule at 144 DPI");
    expect_pixel(shot, 700, scale(107), hex(0x0B0F16), "the content under the rule at 144 DPI");
    const Star first = header_stars(scale(880), scale(104)).front();
    expect_pixel(shot, first.x, first.y, first.colour, "the first star of the band at 144 DPI");
    expect_pixel(shot, scale(596) + 12, scale(605) + 27, accent, "the primary button at 144 DPI");

    click(window, id_primary);
    wait_for_title(window, L"Game disc", 30);
    click(window, id_primary);
    wait_for_title(window, L"Install location", 60);
    const std::wstring shown = text_of(control(window, id_destination_edit));
    check(shown.find(L'/') == std::wstring::npos && shown.ends_with(L"\\Programs\\Tessavon"),
          "the default destination reads " + narrow(shown));
    const Capture location = shoot(window, "page2-location-144dpi");
    // The dot of the "Space required" row, (282, 291)-(289, 298) at 96 DPI: accent in the middle, a soft edge.
    const RECT dot{scale(282), scale(291), scale(289), scale(298)};
    expect_pixel(location, (dot.left + dot.right) / 2, (dot.top + dot.bottom) / 2, accent, "the middle of a row dot");
    int soft = 0;
    for (int y = dot.top; y < dot.bottom; ++y) {
        for (int x = dot.left; x < dot.right; ++x) {
            const Pixel p = location.at(x, y);
            soft += p != accent && p != hex(0x0B0F16) ? 1 : 0;
        }
    }
    check(soft >= 16, "a row dot at 144 DPI has " + std::to_string(soft) + " soft edge pixels");
    click(window, id_cancel);
    const DWORD code = run.wait_for_exit(60);
    check(code == 0, "the exit code after Cancel on page 0 is " + std::to_string(code));
    return 0;
}

std::string file_bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The player patched the game and a data file; the wizard, opened again on the folder, checks it when the location
// page is left, offers the repair, moves both aside into the repair folder and installs them again.
int repair(const fs::path& setup, const fs::path& iso, const fs::path& destination) {
    const fs::path game = destination / "tessavon.exe";
    fs::path data_file;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destination / "data")) {
        if (entry.is_regular_file() && entry.path().filename() != "manifest.json") {
            data_file = entry.path();
            break;
        }
    }
    if (data_file.empty()) fatal("the installation has no data file");
    const std::string game_bytes = file_bytes(game);
    const std::string data_bytes = file_bytes(data_file);
    std::ofstream(game, std::ios::binary | std::ios::app) << "patched";
    std::ofstream(data_file, std::ios::binary | std::ios::app) << "edited";

    Setup run(setup, {L"--iso", iso.wstring(), L"--destination", destination.wstring()});
    HWND window = run.window;
    wait_for_title(window, L"Choose a version", 30);
    click(window, id_primary);
    wait_for_title(window, L"Game disc", 30);
    click(window, id_primary);
    wait_for_title(window, L"Install location", 60);
    // The same shortcuts as the installation made, so that the repaired one still lists both.
    click(window, id_desktop_card);
    check(wait_until([&] { return is_checked(window, id_desktop_card); }, 10), "the desktop card checks");
    click(window, id_primary);

    wait_for_title(window, L"Ready to repair", 120);
    const Capture review = shoot(window, "repair-review");
    check(text_of(control(window, id_primary)) == L"Repair", "the primary button reads Repair");
    check(IsWindowEnabled(control(window, id_back)) != FALSE, "Back leads to another folder");
    expect_pixel(review, 285, 365 + 11, hex(0xFFAA40), "the orange dot of the changed files");
    expect_pixel(review, 285, 393 + 11, accent, "the dot of no missing files");
    check(file_bytes(game) == game_bytes + "patched", "nothing changes before Repair");
    click(window, id_primary);

    wait_for_title(window, L"Repair complete", 1500);
    const Capture done = shoot(window, "repair-complete");
    check_result_icon(done, hex(0x54D696), hex(0x0E2E22), "the success");
    expect_pixel(done, 285, 309 + 11, accent, "the row of where the changed files went");
    check(file_bytes(game) == game_bytes, "the game is installed again");
    check(file_bytes(data_file) == data_bytes, "the data file is installed again");
    fs::path kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(destination)) {
        if (entry.path().filename().wstring().starts_with(L"setup-repair-")) kept = entry.path();
    }
    check(!kept.empty(), "a repair folder is made");
    if (!kept.empty()) {
        check(file_bytes(kept / "tessavon.exe") == game_bytes + "patched", "the patched game is kept");
        check(file_bytes(kept / fs::relative(data_file, destination)) == data_bytes + "edited",
              "the edited data file is kept at its place");
    }
    click(window, id_launch_card);
    check(wait_until([&] { return !is_checked(window, id_launch_card); }, 10), "Launch Tessavon unchecks");
    click(window, id_primary);
    const DWORD code = run.wait_for_exit(60);
    check(code == 0, "the exit code after a repair is " + std::to_string(code));
    return 0;
}

// The list of programs' entry opens the installation's copy of setup in its window: the confirmation, one click
// on Uninstall, the result page; the player's file stays.
int uninstall(const fs::path& destination) {
    std::ofstream(destination / "notes.txt") << "the player's own notes\n";
    wchar_t command[2048] = {};
    DWORD size = sizeof(command);
    const LSTATUS read = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessavon",
                                      L"UninstallString", RRF_RT_REG_SZ, nullptr, command, &size);
    check(read == ERROR_SUCCESS, "the list of programs has an UninstallString");
    const std::wstring expected = quote((destination / "tessavon-setup.exe").wstring()) + L" --uninstall " +
                                  quote(destination.wstring()) + L" --wizard";
    check(std::wstring(command) == expected, "UninstallString reads " + narrow(command));
    Setup run(destination / "tessavon-setup.exe", {L"--uninstall", destination.wstring(), L"--wizard"});
    HWND window = run.window;
    wait_for_title(window, L"Uninstall Tessavon", 30);
    const Capture confirm = shoot(window, "uninstall-confirm");
    check_frame(window, confirm);
    check(text_of(control(window, id_primary)) == L"Uninstall", "the primary button reads Uninstall");
    check(IsWindowEnabled(control(window, id_back)) == FALSE, "Back is disabled on the confirmation");
    // The rows are painted (their texts are the core's, checked there): the folder's, what goes and what stays.
    expect_pixel(confirm, 285, 225 + 11, accent, "the folder row's dot");
    expect_pixel(confirm, 285, 253 + 11, hex(0xF06058), "the red dot of what is removed");
    expect_pixel(confirm, 285, 281 + 11, hex(0x54D696), "the green dot of what stays");
    expect_pixel(confirm, 33, 147, accent, "the first of the two steps is the current one");
    click(window, id_primary);

    wait_for_title(window, L"Tessavon is uninstalled", 120);
    const Capture done = shoot(window, "uninstall-done");
    check_result_icon(done, hex(0x54D696), hex(0x0E2E22), "the success");
    expect_pixel(done, 285, 281 + 11, accent, "the row of what stayed");
    check(text_of(control(window, id_primary)) == L"Finish", "the primary button reads Finish");
    check(!fs::exists(destination / "tessavon.exe"), "the game is removed");
    check(fs::exists(destination / "notes.txt"), "the player's notes stay");
    click(window, id_primary);
    const DWORD code = run.wait_for_exit(60);
    check(code == 0, "the exit code after an uninstall is " + std::to_string(code));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 6) {
        std::printf("usage: tessavon-wizard-driver install|cancel|wrong-disc setup.exe iso destination screenshots\n");
        return 2;
    }
    const std::wstring scenario = argv[1];
    const fs::path setup = argv[2];
    const fs::path iso = argv[3];
    const fs::path destination = argv[4];
    screenshots = argv[5];
    fs::create_directories(screenshots);
    try {
        if (scenario == L"install") {
            install(setup, iso, destination);
        } else if (scenario == L"cancel") {
            cancel(setup, iso, destination);
        } else if (scenario == L"scaled") {
            scaled(setup, iso);
        } else if (scenario == L"repair") {
            repair(setup, iso, destination);
        } else if (scenario == L"uninstall") {
            uninstall(destination);
        } else if (scenario == L"wrong-disc") {
            wrong_disc(setup, iso, destination, destination.parent_path() / "not-a-disc");
        } else {
            std::printf("unknown scenario\n");
            return 2;
        }
    } catch (const Fatal& fault) {
        ++failures;
        std::printf("FAILED: %s\n", fault.what.c_str());
    } catch (const std::exception& error) {
        ++failures;
        std::printf("FAILED: %s\n", error.what());
    }
    std::printf("%s: %s\n", narrow(scenario).c_str(), failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
