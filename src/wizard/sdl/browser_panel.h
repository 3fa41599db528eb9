// The in-window file and folder browser as the user sees and drives it: a modal panel over the wizard,
// usable with the mouse, touch, the keyboard and a gamepad.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "wizard/paint.h"
#include "wizard/sdl/file_browser.h"

namespace tessavon::setup::sdl_view {

enum class BrowserKey {
    next,
    previous,
    up,
    down,
    left,
    right,
    activate,
    cancel,
    parent,
    choose,
    page_up,
    page_down,
    toggle_hidden,
};

class BrowserPanel {
public:
    // What can hold the focus, in Tab order.
    enum class Part { path, places, entries, new_folder, filter, hidden, select, cancel };

    BrowserPanel(BrowseRequest request, const std::filesystem::path& home, std::vector<BrowserPlace> places);

    // Pointer input in layout units.
    void pointer_move(int x, int y);
    void pointer_down(int x, int y, bool double_click);
    void pointer_up(int x, int y);
    void wheel(int rows);
    void key(BrowserKey key);
    // The typed path as the user edits it.
    void set_typed(std::string typed) { typed_ = std::move(typed); }

    // Everything to paint, composites included (flatten() before painting); the path input is the EditField
    // with ControlId::none.
    std::vector<PaintItem> items() const;
    bool path_focused() const { return focus_ == Part::path; }
    // Bumped whenever the panel itself changes the typed path (a new folder), so the input reloads it.
    std::uint64_t path_revision() const { return path_revision_; }
    const std::string& typed() const { return typed_; }
    // The part of the typed path to select once (bytes from, to): the name of a folder about to be made.
    std::optional<std::pair<std::size_t, std::size_t>> take_path_selection();
    // The path box names a folder to make ("New folder"): Enter makes it, Escape leaves it.
    bool naming() const { return naming_; }
    // The place that holds the open folder, highlighted.
    int place_selected() const { return place_selected_; }

    bool done() const { return done_; }
    // The chosen file or folder once done; empty when the user cancelled.
    const std::optional<std::filesystem::path>& chosen() const { return chosen_; }
    const FileBrowser& browser() const { return browser_; }
    Part focus() const { return focus_; }

private:
    struct Hit {
        Part part = Part::path;
        int index = -1;  // the row of places or entries
    };

    std::optional<Hit> hit(int x, int y) const;
    std::vector<Part> parts() const;
    void move_focus(int delta);
    void activate(Part part);
    void open_place(int index);
    void finish(std::optional<std::filesystem::path> chosen);
    void after_folder_change();
    void reset_typed();
    void start_naming();
    void finish_naming();
    void keep_selection_visible();
    int visible_rows() const;

    FileBrowser browser_;
    std::vector<BrowserPlace> places_;
    Part focus_ = Part::entries;
    bool focus_visible_ = false;
    int place_selected_ = 0;
    int scroll_ = 0;
    std::optional<Hit> hover_;
    std::optional<Part> pressed_;
    std::string typed_;
    std::uint64_t path_revision_ = 1;
    bool naming_ = false;
    std::optional<std::pair<std::size_t, std::size_t>> path_selection_;
    std::filesystem::path shown_folder_;
    bool done_ = false;
    std::optional<std::filesystem::path> chosen_;
};

}  // namespace tessavon::setup::sdl_view
