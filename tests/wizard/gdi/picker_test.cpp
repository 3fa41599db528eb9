// The Browse buttons' pickers given dialogs that fail at each step: only the user's cancel is no choice, every
// other failure is the picker's message, and nothing after a failed step is asked of the dialog. Runs under Wine
// like any Windows program; exit code 0 when every check held.
#include <windows.h>

#include <objbase.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "wizard/gdi/pickers.h"

using namespace tessavon::setup;
using namespace tessavon::setup::win32;

namespace {

// Shared by both pickers' checks; a failed check adds one and the run goes on, so a single run
// reports the failures of later cases too, and main turns a count above 0 into exit code 1.
int failures = 0;

void check(bool condition, const std::string& what) {
    if (condition) return;
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
}

// Narrows unit by unit with no code page, which is enough for the ASCII titles and paths here. The
// Windows folder's path goes through it on both the expected and the recorded side, so the two
// still compare alike.
std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

// Building a std::wstring from a null pointer is undefined, so a title that was never set becomes
// "(none)" and shows up as a mismatch instead of a crash.
std::wstring copy_text(LPCWSTR text) {
    return text == nullptr ? L"(none)" : text;
}

// A chosen item whose path can be read, or not.
class FakeItem : public IShellItem {
public:
    // The result given here decides whether GetDisplayName hands out the path or fails with that
    // very code.
    explicit FakeItem(HRESULT name_result) : name_result_(name_result) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override { return --references_; }
    HRESULT STDMETHODCALLTYPE BindToHandler(IBindCtx*, REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetParent(IShellItem**) override { return E_NOTIMPL; }
    // Answers for the file system path alone: asked for another kind of name, it fails with E_FAIL
    // even when told to succeed, so a picker that read a display name instead of a path would not
    // pass. The out pointer is null on failure.
    HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN kind, LPWSTR* name) override {
        *name = nullptr;
        if (kind != SIGDN_FILESYSPATH || FAILED(name_result_)) return FAILED(name_result_) ? name_result_ : E_FAIL;
        // The caller frees the name with CoTaskMemFree, so the buffer has to come from
        // CoTaskMemAlloc, with one wchar_t more than the path for its terminator.
        const std::wstring path = L"C:\\Games\\Tessavon";
        *name = static_cast<LPWSTR>(CoTaskMemAlloc((path.size() + 1) * sizeof(wchar_t)));
        // std::wstring::copy writes no terminator, hence the separate assignment after it.
        path.copy(*name, path.size());
        (*name)[path.size()] = L'\0';
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAttributes(SFGAOF, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Compare(IShellItem*, SICHINTF, int*) override { return E_NOTIMPL; }
    ULONG references() const { return references_; }

private:
    HRESULT name_result_;
    // Starts at 1 for the dialog that holds the item as a member. Release deletes nothing at 0;
    // the count is there to be read back after the picker has returned.
    ULONG references_ = 1;
};

// The fields stand in the order in which the picker takes its steps, and the cases fill them by
// position: {S_OK, E_INVALIDARG} lets GetOptions succeed and SetOptions fail. Fields left out stay
// S_OK, so {} is a dialog where everything works. Reordering them would change what the cases
// mean.
struct DialogResults {
    HRESULT get_options = S_OK;
    HRESULT set_options = S_OK;
    HRESULT show = S_OK;
    HRESULT get_result = S_OK;
    HRESULT display_name = S_OK;
};

// A folder dialog that answers each step as told and writes down what it was asked.
class FakeDialog : public IFileOpenDialog {
public:
    explicit FakeDialog(DialogResults results) : results_(results), item_(results.display_name) {}
    // Steps in the order they were asked, some with their argument in brackets; the cases compare
    // the whole list, so an extra, missing or swapped call fails them.
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Fixed counts, because the dialog lives on the test's stack and must not delete itself;
    // unlike the item's, its references are not tracked.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Show(HWND) override {
        calls.push_back("Show");
        return results_.show;
    }
    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT, const COMDLG_FILTERSPEC*) override { return log("SetFileTypes"); }
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT) override { return log("SetFileTypeIndex"); }
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT*) override { return log("GetFileTypeIndex"); }
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents*, DWORD*) override { return log("Advise"); }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return log("Unadvise"); }
    // The call is written down before the result is returned, so a refused SetOptions still
    // appears in the list.
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS options) override {
        // Three flags must be present together. FOS_NOCHANGEDIR is the one GetOptions handed out,
        // so a picker that set its own flags without adding them to the dialog's would be recorded
        // as "other".
        const bool folders = (options & FOS_PICKFOLDERS) != 0 && (options & FOS_FORCEFILESYSTEM) != 0 &&
                             (options & FOS_NOCHANGEDIR) != 0;
        calls.push_back(folders ? "SetOptions(folders, kept)" : "SetOptions(other)");
        return results_.set_options;
    }
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* options) override {
        calls.push_back("GetOptions");
        *options = FOS_NOCHANGEDIR;  // an option of the dialog's own, to be kept
        return results_.get_options;
    }
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem*) override { return log("SetDefaultFolder"); }
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* folder) override {
        // The start folder arrives as a shell item, so its path is read back to compare it with
        // the request. A null item or one without a path is recorded as "?", which matches no
        // expected list.
        LPWSTR name = nullptr;
        std::string shown = "?";
        if (folder != nullptr && SUCCEEDED(folder->GetDisplayName(SIGDN_FILESYSPATH, &name))) {
            shown = narrow(name);
            CoTaskMemFree(name);
        }
        calls.push_back("SetFolder(" + shown + ")");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem**) override { return log("GetFolder"); }
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem**) override { return log("GetCurrentSelection"); }
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR) override { return log("SetFileName"); }
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR*) override { return log("GetFileName"); }
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) override {
        calls.push_back("SetTitle(" + narrow(copy_text(title)) + ")");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR) override { return log("SetOkButtonLabel"); }
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR) override { return log("SetFileNameLabel"); }
    // On success the caller gets a reference of its own, as COM asks of an out parameter: the
    // count goes from 1 to 2 and is back at 1 once the picker releases the item. On failure the
    // pointer stays null and the count is untouched.
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) override {
        calls.push_back("GetResult");
        *item = nullptr;
        if (FAILED(results_.get_result)) return results_.get_result;
        item_.AddRef();
        *item = &item_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem*, FDAP) override { return log("AddPlace"); }
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR) override { return log("SetDefaultExtension"); }
    HRESULT STDMETHODCALLTYPE Close(HRESULT) override { return log("Close"); }
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID) override { return log("SetClientGuid"); }
    HRESULT STDMETHODCALLTYPE ClearClientData() override { return log("ClearClientData"); }
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter*) override { return log("SetFilter"); }
    HRESULT STDMETHODCALLTYPE GetResults(IShellItemArray**) override { return log("GetResults"); }
    HRESULT STDMETHODCALLTYPE GetSelectedItems(IShellItemArray**) override { return log("GetSelectedItems"); }

    ULONG item_references() const { return item_.references(); }

private:
    // For the calls no case expects: the name lands in the list and breaks the comparison there,
    // and E_NOTIMPL tells the caller that nothing was done.
    HRESULT log(const char* call) {
        calls.push_back(call);
        return E_NOTIMPL;
    }
    DialogResults results_;
    FakeItem item_;
};

// What a picker did, in one value: a path in chosen, or the message in error, or neither when the
// user cancelled. The assignment to chosen is skipped when the picker throws, so the two are not
// both set.
struct Outcome {
    std::optional<std::filesystem::path> chosen;
    std::string error;
};

// Runs the picker and turns its exception into text, so that a case expecting a failure and one
// expecting a path are checked by the same lines.
template <class Pick>
Outcome outcome_of(Pick pick) {
    Outcome outcome;
    try {
        outcome.chosen = pick();
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    return outcome;
}

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : ", ") + call;
    return text;
}

// Drives pick_folder through a failure at one step after another, then without a dialog, without a
// start folder, and with a start folder that could not be checked. The last parts change the
// shared request, so their order matters.
void folder_picker() {
    // The start folder must really exist to become a shell item, and the Windows folder is there
    // on any machine.
    wchar_t windows[MAX_PATH] = {};
    GetWindowsDirectoryW(windows, MAX_PATH);
    const std::string start = narrow(windows);
    // The steps of a dialog that gets as far as being shown. Cases that fail earlier spell out
    // their shorter list; those that get past Show append GetResult.
    const std::string prepared = "GetOptions, SetOptions(folders, kept), SetTitle(Choose the folder), SetFolder(" +
                                 start + "), Show";
    // Show reports the user's cancel as a failed HRESULT, so the picker must tell this one code
    // from the other failures, which the E_FAIL, E_OUTOFMEMORY and window handle cases probe.
    const HRESULT cancelled = HRESULT_FROM_WIN32(ERROR_CANCELLED);
    struct Case {
        const char* name;
        DialogResults results;
        std::string calls;
        std::string error;  // empty: no failure
        bool chosen;
    };
    const Case cases[] = {
        {"options cannot be read", {E_FAIL}, "GetOptions", "Cannot open folder chooser", false},
        {"folder mode refused", {S_OK, E_INVALIDARG}, "GetOptions, SetOptions(folders, kept)",
         "Cannot open folder chooser", false},
        {"the user cancels", {S_OK, S_OK, cancelled}, prepared, "", false},
        {"the dialog cannot be shown", {S_OK, S_OK, E_FAIL}, prepared, "Cannot open folder chooser", false},
        {"no memory to show it", {S_OK, S_OK, E_OUTOFMEMORY}, prepared, "Cannot open folder chooser", false},
        {"another window error", {S_OK, S_OK, HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE)}, prepared,
         "Cannot open folder chooser", false},
        {"no chosen item", {S_OK, S_OK, S_OK, E_UNEXPECTED}, prepared + ", GetResult", "No folder was selected",
         false},
        {"the item has no path", {S_OK, S_OK, S_OK, S_OK, E_INVALIDARG}, prepared + ", GetResult",
         "Cannot read selected folder", false},
        {"a folder chosen", {}, prepared + ", GetResult", "", true},
    };
    BrowseRequest request{ControlId::browse_folder, u"Choose the folder", true, {}, std::filesystem::path(windows), {}};
    for (const Case& c : cases) {
        // A new dialog for each case, so the list of calls starts empty and the item's count
        // starts at 1.
        FakeDialog dialog(c.results);
        const Outcome outcome = outcome_of([&] { return pick_folder(nullptr, request, &dialog); });
        const std::string name = std::string("folder picker, ") + c.name;
        check(outcome.error == c.error, name + ": failure '" + outcome.error + "', expected '" + c.error + "'");
        check(joined(dialog.calls) == c.calls, name + ": asked " + joined(dialog.calls) + "; expected " + c.calls);
        check(outcome.chosen.has_value() == c.chosen, name + ": a folder chosen or not");
        if (c.chosen && outcome.chosen) {
            check(*outcome.chosen == std::filesystem::path(L"C:\\Games\\Tessavon"), name + ": the chosen path");
        }
        // Matters most for the item without a path: GetResult has already added a reference there,
        // and the picker has to release it although it leaves by an exception.
        check(dialog.item_references() == 1, name + ": the chosen item is released");
    }
    const Outcome no_dialog = outcome_of([&] { return pick_folder(nullptr, request, nullptr); });
    check(no_dialog.error == "Cannot open folder chooser", "folder picker without a dialog: '" + no_dialog.error + "'");

    // Without a start folder the dialog opens where it would.
    FakeDialog dialog(DialogResults{S_OK, S_OK, cancelled});
    // An empty start must leave SetFolder out of the list. The start stays empty for the checks
    // below.
    request.start.clear();
    outcome_of([&] { return pick_folder(nullptr, request, &dialog); });
    check(joined(dialog.calls) == "GetOptions, SetOptions(folders, kept), SetTitle(Choose the folder), Show",
          "folder picker without a start: asked " + joined(dialog.calls));

    // A start folder that could not be checked is reported once the dialog is ready, and only then.
    request.start_error = "status: Access denied [C:\\locked\\Tessavon]";
    // Both failures are present here, and the dialog's own must win.
    FakeDialog refused(DialogResults{E_FAIL});
    const Outcome no_options = outcome_of([&] { return pick_folder(nullptr, request, &refused); });
    check(no_options.error == "Cannot open folder chooser", "unchecked start, no dialog options: '" + no_options.error + "'");
    // Show would answer with a cancel, but the list must end at SetTitle: the start folder's
    // message comes before the dialog is shown and is passed on word for word.
    FakeDialog ready(DialogResults{S_OK, S_OK, cancelled});
    const Outcome unchecked = outcome_of([&] { return pick_folder(nullptr, request, &ready); });
    check(unchecked.error == request.start_error, "unchecked start: '" + unchecked.error + "'");
    check(joined(ready.calls) == "GetOptions, SetOptions(folders, kept), SetTitle(Choose the folder)",
          "unchecked start: asked " + joined(ready.calls));
}

// Drives pick_file with two callables in place of the common dialog: one opens it, the other gives
// its extended error.
void file_picker() {
    struct Case {
        const char* name;
        BOOL opened;
        DWORD extended;
        std::string error;
        bool chosen;
    };
    // The common file dialog returns FALSE for a cancel and for a failure alike; an extended error
    // of 0 marks the cancel. The first three rows differ in that value alone.
    const Case cases[] = {
        {"the user cancels", FALSE, 0, "", false},
        {"the name does not fit", FALSE, FNERR_BUFFERTOOSMALL, "Cannot open file chooser", false},
        {"the dialog fails", FALSE, CDERR_DIALOGFAILURE, "Cannot open file chooser", false},
        {"a file chosen", TRUE, 0, "", true},
    };
    const BrowseRequest request{ControlId::browse_disc,
                                u"Select the image",
                                false,
                                {{u"ISO disc image (*.iso)", u"*.iso"}, {u"All files", u"*.*"}},
                                std::filesystem::path(L"C:\\discs\\old.iso"),
                                {}};
    for (const Case& c : cases) {
        std::wstring started;
        std::wstring title;
        const auto open = [&](OPENFILENAMEW& dialog) {
            // lpstrFile carries the starting name in and the chosen name out, so it is copied
            // before the next lines overwrite it.
            started = dialog.lpstrFile;
            title = copy_text(dialog.lpstrTitle);
            if (c.opened) wcscpy(dialog.lpstrFile, L"C:\\discs\\Tessavon.iso");
            return c.opened;
        };
        const Outcome outcome = outcome_of([&] { return pick_file(nullptr, request, open, [&] { return c.extended; }); });
        const std::string name = std::string("file picker, ") + c.name;
        check(outcome.error == c.error, name + ": failure '" + outcome.error + "', expected '" + c.error + "'");
        check(started == L"C:\\discs\\old.iso" && title == L"Select the image", name + ": starts from the edit's text");
        check(outcome.chosen.has_value() == c.chosen, name + ": a file chosen or not");
        if (c.chosen && outcome.chosen) {
            check(*outcome.chosen == std::filesystem::path(L"C:\\discs\\Tessavon.iso"), name + ": the chosen path");
        }
    }
}

}  // namespace

int main() {
    // Shell items and dialogs need COM, and shell dialogs a single-threaded apartment, so this
    // comes before the first picker. The fakes are local to the two functions and gone before
    // CoUninitialize.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    folder_picker();
    file_picker();
    CoUninitialize();
    if (failures == 0) std::printf("every picker check held\n");
    return failures == 0 ? 0 : 1;
}
