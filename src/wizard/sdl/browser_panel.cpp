// Layout, focus and input of the browser panel; listing and choosing belong to FileBrowser.
#include "wizard/sdl/browser_panel.h"

#include <algorithm>

#include "core/text.h"

namespace tessavon::setup::sdl_view {
namespace {

// Turns key and pointer events into calls on the folder browser underneath, and the resulting
// state into a flat list of paint items. Keys and clicks on buttons end in activate(); after a
// call that may open another folder, after_folder_change() brings the typed path, the scroll
// offset and the highlighted place into line with it. hit() and items() use the same rectangles
// and the same scroll offset, so a row is clicked where it is drawn. finish() records the outcome
// for done() and chosen() to report and does not close anything itself.
constexpr Rect panel{40, 28, 800, 604};
constexpr Rect title_rect{64, 42, 752, 30};
constexpr Rect path_frame{64, 80, 752, 34};
constexpr Rect path_text{76, 86, 728, 22};
constexpr Rect places_box{64, 126, 176, 436};
constexpr Rect entries_box{252, 126, 564, 436};
constexpr Rect error_rect{64, 566, 752, 18};
// Starts where the new-folder button starts: parts() offers this one to file requests and the
// other to folder requests, never both. The hidden toggle has two rectangles for the same reason,
// each 12 units past the button before it (64 + 250 + 12 = 326 and 64 + 130 + 12 = 206).
constexpr Rect filter_button{64, 590, 250, 36};
constexpr Rect new_folder_button{64, 590, 130, 36};
constexpr Rect file_hidden_button{326, 590, 130, 36};
constexpr Rect folder_hidden_button{206, 590, 130, 36};
constexpr Rect select_button{572, 590, 116, 36};
constexpr Rect cancel_button{700, 590, 116, 36};
constexpr int list_padding = 4;
constexpr int place_row = 30;
constexpr int entry_row = 28;

// The index is not bounded here. 14 rows of 30 units fit in the box; hit() rejects a row that
// crosses the bottom edge and items() clips it.
Rect place_rect(int index) {
    return Rect{places_box.x + list_padding, places_box.y + list_padding + index * place_row,
                places_box.width - 2 * list_padding, place_row};
}

// Counts from the first row on screen, not from the first entry; callers add scroll_ to get the
// entry's index.
Rect entry_rect(int visible_index) {
    return Rect{entries_box.x + list_padding, entries_box.y + list_padding + visible_index * entry_row,
                entries_box.width - 2 * list_padding, entry_row};
}

// File names can hold bytes that are not UTF-8, so they are repaired before the conversion.
std::u16string text16(const std::string& text) { return utf8_to_utf16(replace_invalid_utf8(text)); }

// How many leading components of `folder` are those of `place` (0 when it is not inside it).
std::size_t depth_within(const std::filesystem::path& folder, const std::filesystem::path& place) {
    // Whole components are compared, so /media/usb2 does not count as inside /media/usb, as it
    // would with a string prefix. For the folder /media/usb/docs the place /media/usb scores 3 (/,
    // media, usb), / scores 1 and /home/ann scores 0.
    auto f = folder.begin();
    std::size_t depth = 0;
    for (auto p = place.begin(); p != place.end(); ++p, ++f) {
        if (p->empty()) continue;  // a trailing separator
        // One mismatch discards the count so far; otherwise every absolute place would score at
        // least 1 for the shared root.
        if (f == folder.end() || *f != *p) return 0;
        ++depth;
    }
    return depth;
}

}  // namespace

BrowserPanel::BrowserPanel(BrowseRequest request, const std::filesystem::path& home, std::vector<BrowserPlace> places)
    : browser_(std::move(request), home), places_(std::move(places)) {
    // shown_folder_ is still empty, so this first call sees a change and fills in the typed path
    // and the highlighted place.
    after_folder_change();
}

// Counts whole rows only: (436 - 8) / 28 = 15, with 8 units left over.
int BrowserPanel::visible_rows() const { return (entries_box.height - 2 * list_padding) / entry_row; }

// The single source for which buttons exist: move_focus() walks this order, and hit() and items()
// consult it for the filter button. A filter button needs at least two filters, since it works by
// cycling through them.
std::vector<BrowserPanel::Part> BrowserPanel::parts() const {
    std::vector<Part> order = {Part::path, Part::places, Part::entries};
    if (browser_.request().folder) order.push_back(Part::new_folder);
    if (!browser_.request().folder && browser_.request().filters.size() > 1) order.push_back(Part::filter);
    order.push_back(Part::hidden);
    order.push_back(Part::select);
    order.push_back(Part::cancel);
    return order;
}

// Call this after anything that may have opened a folder. If the folder is unchanged, a half-typed
// path, the naming mode and the highlighted place are left alone and only the scroll offset is
// adjusted.
void BrowserPanel::after_folder_change() {
    if (browser_.folder() != shown_folder_) {
        shown_folder_ = browser_.folder();
        naming_ = false;
        reset_typed();
        scroll_ = 0;
        // The place highlighted is the one the open folder is in (the deepest, so a drive before the file system).
        std::size_t best = 0;
        for (int i = 0; i < static_cast<int>(places_.size()); ++i) {
            const std::size_t depth = depth_within(shown_folder_, places_[static_cast<std::size_t>(i)].path);
            // Strictly deeper wins, so the first of two equal places is kept, and if no place
            // contains the folder the old highlight stays.
            if (depth > best) {
                best = depth;
                place_selected_ = i;
            }
        }
    }
    keep_selection_visible();
}

// Raising the revision is what tells the input to reload the text; changing typed_ alone would
// leave the old text on screen.
void BrowserPanel::reset_typed() {
    typed_ = replace_invalid_utf8(browser_.folder().string());
    ++path_revision_;
}

// Hands the range over once and forgets it, so later calls do not select the text again while the
// user is typing.
std::optional<std::pair<std::size_t, std::size_t>> BrowserPanel::take_path_selection() {
    std::optional<std::pair<std::size_t, std::size_t>> selection = path_selection_;
    path_selection_.reset();
    return selection;
}

// Only prepares the path box; nothing is created on disk until finish_naming() runs on activation.
void BrowserPanel::start_naming() {
    naming_ = true;
    std::string folder = replace_invalid_utf8(browser_.folder().string());
    if (folder.empty() || folder.back() != '/') folder += '/';
    typed_ = folder + "New folder";
    ++path_revision_;
    // Selects just the name so that typing replaces it: for /home/ann the text is "/home/ann/New
    // folder" and the range is bytes 10 to 20.
    path_selection_ = std::pair{folder.size(), typed_.size()};
    focus_ = Part::path;
}

void BrowserPanel::finish_naming() {
    std::filesystem::path target = utf8_to_path(typed_);
    // A bare name such as "saves" is made in the open folder.
    if (target.is_relative()) target = browser_.folder() / target;
    target = target.lexically_normal();
    // A trailing slash leaves an empty file name: /home/ann/saves/ becomes /home/ann/saves, whose
    // last component is the name to create.
    if (!target.has_filename()) target = target.parent_path();
    // The folder to make it in opens first, so the new one is listed and selected there.
    if (target.parent_path() != browser_.folder()) {
        browser_.open_folder(target.parent_path());
        // Recorded by hand instead of through after_folder_change(), which would end the naming
        // and overwrite the typed path before the folder has been created.
        shown_folder_ = browser_.folder();
    }
    // On failure the naming mode and the typed text stay, so the user can correct the name while
    // the browser's error is shown.
    if (!browser_.create_folder(target.filename().string())) return;
    naming_ = false;
    reset_typed();
    focus_ = Part::entries;
    keep_selection_visible();
}

// Scrolls by the least amount that brings the selection into view. With nothing selected (-1)
// neither move applies and only the clamp takes effect.
void BrowserPanel::keep_selection_visible() {
    const int selected = browser_.selected();
    const int rows = visible_rows();
    if (selected >= 0 && selected < scroll_) scroll_ = selected;
    // Puts the selection on the last visible row: with 15 rows and entry 20 selected, the offset
    // becomes 6 and rows 6 to 20 show.
    if (selected >= scroll_ + rows) scroll_ = selected - rows + 1;
    // The list may have become shorter since the offset was set; the clamp keeps the last page
    // full, or the offset at 0 when everything fits.
    const int most = std::max(0, static_cast<int>(browser_.entries().size()) - rows);
    scroll_ = std::clamp(scroll_, 0, most);
}

// An empty value means the user cancelled, so callers pass a path only for a real choice.
void BrowserPanel::finish(std::optional<std::filesystem::path> chosen) {
    done_ = true;
    chosen_ = std::move(chosen);
}

// Selects the row first, then lets after_folder_change() move the highlight if a deeper place
// holds the folder. When that folder is open already, the row picked here stays highlighted.
void BrowserPanel::open_place(int index) {
    if (index < 0 || index >= static_cast<int>(places_.size())) return;
    place_selected_ = index;
    browser_.open_folder(places_[static_cast<std::size_t>(index)].path);
    after_folder_change();
}

// The one place where a part's action is defined, shared by Enter, the shortcut keys, double
// clicks and button releases. A path returned by the browser ends the panel; no path means that it
// opened a folder or set an error.
void BrowserPanel::activate(Part part) {
    switch (part) {
        case Part::path:
            // While naming, the text is a folder that should not exist yet, so enter_path() would
            // only report it as missing.
            if (naming_) return finish_naming();
            if (std::optional<std::filesystem::path> path = browser_.enter_path(typed_)) return finish(path);
            after_folder_change();
            // Opening a folder clears the error, so focus moves on to the list after success and
            // stays in the path box after a failure.
            if (browser_.error().empty()) focus_ = Part::entries;
            break;
        case Part::places:
            open_place(place_selected_);
            break;
        case Part::entries:
            if (std::optional<std::filesystem::path> path = browser_.activate_selected()) return finish(path);
            after_folder_change();
            break;
        case Part::new_folder:
            start_naming();
            break;
        case Part::filter:
            // Wraps to the first filter after the last: with three filters, 2 becomes (2 + 1) % 3
            // = 0. The size is not zero, because this part is offered only with two or more.
            browser_.set_filter((browser_.filter() + 1) % browser_.request().filters.size());
            after_folder_change();
            break;
        case Part::hidden:
            browser_.show_hidden(!browser_.hidden_shown());
            // The folder is the same but rows were added or removed, so the selected entry may now
            // have a different index.
            keep_selection_visible();
            break;
        case Part::select:
            if (std::optional<std::filesystem::path> path = browser_.choose()) return finish(path);
            after_folder_change();
            break;
        case Part::cancel:
            finish(std::nullopt);
            break;
    }
}

void BrowserPanel::move_focus(int delta) {
    std::vector<Part> order = parts();
    auto here = std::find(order.begin(), order.end(), focus_);
    const int count = static_cast<int>(order.size());
    const int index = here == order.end() ? 0 : static_cast<int>(here - order.begin());
    // Adding count keeps the left side of % from going negative: stepping back from the first of 7
    // parts gives (0 - 1 + 7) % 7 = 6, the last one.
    focus_ = order[static_cast<std::size_t>((index + delta + count) % count)];
}

void BrowserPanel::key(BrowserKey key) {
    // The focus ring is drawn from the first key press on and disappears again at the next pointer
    // press.
    focus_visible_ = true;
    const int count = static_cast<int>(places_.size());
    switch (key) {
        case BrowserKey::next:
            move_focus(1);
            break;
        case BrowserKey::previous:
            move_focus(-1);
            break;
        case BrowserKey::up:
        case BrowserKey::down: {
            const int delta = key == BrowserKey::up ? -1 : 1;
            if (focus_ == Part::entries) {
                browser_.move_selection(delta);
                keep_selection_visible();
            } else if (focus_ == Part::places) {
                // Moves the highlight only; the folder opens on activation. The inner max keeps
                // the upper bound from falling below 0 with no places, which std::clamp does not
                // allow.
                place_selected_ = std::clamp(place_selected_ + delta, 0, std::max(0, count - 1));
            } else if (focus_ == Part::path) {
                // The panel is treated as three levels: down from the path box reaches the
                // entries, and so does up from the button row.
                if (delta > 0) focus_ = Part::entries;
            } else if (delta < 0) {
                focus_ = Part::entries;
            }
            break;
        }
        case BrowserKey::page_up:
        case BrowserKey::page_down:
            if (focus_ == Part::entries) {
                browser_.move_selection(key == BrowserKey::page_up ? -visible_rows() : visible_rows());
                keep_selection_visible();
            }
            break;
        case BrowserKey::left:
        case BrowserKey::right: {
            const bool right = key == BrowserKey::right;
            if (focus_ == Part::places && right) focus_ = Part::entries;
            else if (focus_ == Part::entries && !right) focus_ = Part::places;
            else if (focus_ != Part::path && focus_ != Part::places && focus_ != Part::entries) {
                // Left and right walk the buttons at the bottom and stop at either end, unlike
                // Tab, which wraps. The focused button is always in this row, because focus only
                // ever lands on a part that is offered.
                std::vector<Part> row;
                for (Part part : parts()) {
                    if (part != Part::path && part != Part::places && part != Part::entries) row.push_back(part);
                }
                auto here = std::find(row.begin(), row.end(), focus_);
                if (right && here + 1 != row.end()) focus_ = *(here + 1);
                if (!right && here != row.begin()) focus_ = *(here - 1);
            }
            break;
        }
        case BrowserKey::activate:
            activate(focus_);
            break;
        case BrowserKey::cancel:
            // Escape while naming a new folder leaves the naming, not the browser.
            if (naming_) {
                naming_ = false;
                reset_typed();
                focus_ = Part::entries;
                break;
            }
            finish(std::nullopt);
            break;
        case BrowserKey::toggle_hidden:
            activate(Part::hidden);
            break;
        case BrowserKey::parent:
            browser_.open_parent();
            after_folder_change();
            break;
        case BrowserKey::choose:
            activate(Part::select);
            break;
    }
}

// Gives the part under a point, or nothing for the gaps and the area outside the panel. Only
// places and entries carry an index; for entries it is the index in the whole list, with the
// scroll offset added.
std::optional<BrowserPanel::Hit> BrowserPanel::hit(int x, int y) const {
    if (path_frame.contains(x, y)) return Hit{Part::path};
    const std::vector<Part> order = parts();
    auto offered = [&](Part part) { return std::find(order.begin(), order.end(), part) != order.end(); };
    if (offered(Part::new_folder) && new_folder_button.contains(x, y)) return Hit{Part::new_folder};
    if (offered(Part::filter) && filter_button.contains(x, y)) return Hit{Part::filter};
    if ((browser_.request().folder ? folder_hidden_button : file_hidden_button).contains(x, y)) return Hit{Part::hidden};
    if (select_button.contains(x, y)) return Hit{Part::select};
    if (cancel_button.contains(x, y)) return Hit{Part::cancel};
    for (int i = 0; i < static_cast<int>(places_.size()); ++i) {
        // Rows cut off by the bottom of the box do not take clicks, or they would answer outside
        // the visible list.
        if (place_rect(i).contains(x, y) && place_rect(i).bottom() <= places_box.bottom()) return Hit{Part::places, i};
    }
    // The last page can hold fewer entries than rows: with 10 entries and no scrolling this is
    // min(15, 10) = 10.
    const int shown = std::min(visible_rows(), static_cast<int>(browser_.entries().size()) - scroll_);
    for (int i = 0; i < shown; ++i) {
        if (entry_rect(i).contains(x, y)) return Hit{Part::entries, scroll_ + i};
    }
    return std::nullopt;
}

void BrowserPanel::pointer_move(int x, int y) { hover_ = hit(x, y); }

// Places and entries react to the press itself, while buttons are only armed here and act in
// pointer_up(). A press on the path box just gives it the focus.
void BrowserPanel::pointer_down(int x, int y, bool double_click) {
    focus_visible_ = false;
    std::optional<Hit> target = hit(x, y);
    if (!target) return;
    focus_ = target->part;
    if (target->part == Part::places) {
        open_place(target->index);
    } else if (target->part == Part::entries) {
        browser_.select(target->index);
        if (double_click) activate(Part::entries);
    } else if (target->part != Part::path) {
        pressed_ = target->part;
    }
}

void BrowserPanel::pointer_up(int x, int y) {
    std::optional<Part> pressed = pressed_;
    // Disarmed before anything else, so a release off the button cancels the press and cannot
    // trigger a later one.
    pressed_.reset();
    std::optional<Hit> target = hit(x, y);
    if (pressed && target && target->part == *pressed) activate(*pressed);
}

void BrowserPanel::wheel(int rows) {
    // Three rows per step, with positive values scrolling towards the top: from offset 6, one step
    // gives 3. The selection does not follow and may leave the view.
    scroll_ -= rows * 3;
    const int most = std::max(0, static_cast<int>(browser_.entries().size()) - visible_rows());
    scroll_ = std::clamp(scroll_, 0, most);
}

// Items are painted in list order, so each background comes before what lies on it, starting with
// the shade over the whole window. Every PushClip needs its PopClip, or the items after it would
// be clipped to the list.
std::vector<PaintItem> BrowserPanel::items() const {
    std::vector<PaintItem> items;
    const BrowseRequest& request = browser_.request();
    items.push_back(FillRect{Rect{0, 0, window_width, window_height}, palette::shade});
    items.push_back(RoundedBox{panel, palette::content, palette::border, 1, 8, false, palette::content});
    items.push_back(TextRun{request.title, title_rect, FontRole::large, palette::text});

    const bool ring = focus_visible_;
    // The accent border marks keyboard focus only; after a pointer press the part still has the
    // focus but is drawn with the idle border.
    auto frame_border = [&](Part part) { return ring && focus_ == part ? palette::accent : palette::border; };
    items.push_back(RoundedBox{path_frame, palette::edit, frame_border(Part::path), 1, 4, false, palette::content});
    EditField path;
    path.id = ControlId::none;
    path.frame = path_frame;
    path.text_rect = path_text;
    path.text = text16(typed_);
    path.colour = palette::text;
    path.background = palette::edit;
    path.focused = focus_ == Part::path;
    path.revision = path_revision_;
    items.push_back(path);

    // The places.
    items.push_back(RoundedBox{places_box, palette::edit, frame_border(Part::places), 1, 6, false, palette::content});
    items.push_back(PushClip{places_box});
    for (int i = 0; i < static_cast<int>(places_.size()); ++i) {
        Rect row = place_rect(i);
        const bool selected = i == place_selected_;
        const bool hovered = hover_ && hover_->part == Part::places && hover_->index == i;
        // Selection takes precedence over hover where both apply to a row.
        if (selected || hovered)
            items.push_back(RoundedBox{row, selected ? palette::face_hovered : palette::face,
                                       ring && focus_ == Part::places && selected ? palette::accent : palette::face, 1,
                                       4, false, palette::edit});
        items.push_back(TextRun{text16(places_[static_cast<std::size_t>(i)].label),
                                Rect{row.x + 10, row.y, row.width - 16, row.height}, FontRole::body,
                                selected ? palette::text : palette::muted});
    }
    items.push_back(PopClip{});

    // The open folder's entries.
    items.push_back(RoundedBox{entries_box, palette::edit, frame_border(Part::entries), 1, 6, false, palette::content});
    items.push_back(PushClip{entries_box});
    const std::vector<BrowserEntry>& entries = browser_.entries();
    const int shown = std::min(visible_rows(), static_cast<int>(entries.size()) - scroll_);
    for (int i = 0; i < shown; ++i) {
        const int index = scroll_ + i;
        const BrowserEntry& entry = entries[static_cast<std::size_t>(index)];
        Rect row = entry_rect(i);
        const bool selected = index == browser_.selected();
        const bool hovered = hover_ && hover_->part == Part::entries && hover_->index == index;
        if (selected || hovered)
            items.push_back(RoundedBox{row, selected ? palette::face_hovered : palette::face,
                                       ring && focus_ == Part::entries && selected ? palette::accent : palette::face,
                                       1, 4, false, palette::edit});
        std::u16string label = text16(entry.name);
        Colour colour = palette::text;
        if (entry.kind == BrowserEntry::Kind::parent) {
            label = u"..  (parent folder)";
            colour = palette::muted;
        } else if (entry.kind == BrowserEntry::Kind::folder) {
            label += u"/";
        }
        items.push_back(TextRun{label, Rect{row.x + 10, row.y, row.width - 20, row.height}, FontRole::body, colour});
    }
    // Happens only at the root, because any other folder lists at least its parent row, even when
    // it cannot be read.
    if (entries.empty())
        items.push_back(TextRun{request.folder ? u"No folders here" : u"No matching files here",
                                Rect{entries_box.x + 14, entries_box.y + 8, 400, 24}, FontRole::body, palette::dim});
    items.push_back(PopClip{});

    // The error and the naming hint share one line, and the error wins: after a failed attempt the
    // user needs the reason more than the instruction.
    if (!browser_.error().empty())
        items.push_back(TextRun{text16(browser_.error()), error_rect, FontRole::small, palette::failure});
    else if (naming_)
        items.push_back(TextRun{u"Type the new folder's name in the path above, then press Enter.", error_rect,
                                FontRole::small, palette::muted});

    auto button = [&](Part part, Rect rect, std::u16string caption, bool primary) {
        Button item;
        item.rect = rect;
        item.caption = std::move(caption);
        item.font = primary ? FontRole::body_emphasis : FontRole::body;
        item.primary = primary;
        item.state.hovered = hover_ && hover_->part == part;
        // The pressed look goes away while the pointer is dragged off the button, matching
        // pointer_up(), which would then do nothing.
        item.state.pressed = pressed_ && *pressed_ == part && item.state.hovered;
        item.state.focused = ring && focus_ == part;
        item.background = palette::content;
        item.look = button_look(primary, item.state, item.background);
        items.push_back(item);
    };
    std::vector<Part> order = parts();
    if (request.folder) button(Part::new_folder, new_folder_button, u"New folder", false);
    if (std::find(order.begin(), order.end(), Part::filter) != order.end())
        button(Part::filter, filter_button, request.filters[browser_.filter()].name, false);
    button(Part::hidden, request.folder ? folder_hidden_button : file_hidden_button,
           browser_.hidden_shown() ? u"Hide hidden" : u"Show hidden", false);
    button(Part::select, select_button, request.folder ? u"Select folder" : u"Open", true);
    button(Part::cancel, cancel_button, u"Cancel", false);
    return items;
}

}  // namespace tessavon::setup::sdl_view
