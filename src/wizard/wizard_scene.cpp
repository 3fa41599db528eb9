// What the wizard shows, as paint items: the header band, the step list, the page and the footer.
#include <algorithm>
#include <cmath>
#include <string>

#include "wizard/edition_pages.h"
#include "wizard/wizard.h"
#include "wizard/wizard_texts.h"

namespace tessavon::setup {
namespace {

// Turns the wizard's current state into a flat list of paint items and a matching list of areas
// that react to input. Wizard::scene appends the header, the step list, one page chosen from the
// state, then the footer, and last a message box if one is open; later items cover earlier ones,
// so the order of the calls is the layering. Wizard::control_areas works out the rectangles of the
// controls on its own and scene stores its result. Both draw on the constants and height helpers
// here, and a position changed in one but not the other separates what is seen from what can be
// clicked.
constexpr Rect back_rect{470, 605, 116, 36};
constexpr Rect primary_rect{596, 605, 116, 36};
constexpr Rect cancel_rect{736, 605, 116, 36};
constexpr Rect windows_card_rect{266, 211, 580, 76};
constexpr Rect steamdeck_card_rect{266, 301, 580, 76};
// Shared by the disc page and the location page, as is browse_rect. The field ends at 266 + 464 =
// 730, which leaves 12 before the browse button, and the button ends at 846, the right edge of the
// content column.
constexpr Rect edit_rect{266, 235, 464, 32};
constexpr Rect browse_rect{742, 235, 104, 32};
// The location page's two check cards (the Windows shortcuts, or Steam and the menu).
constexpr Rect option_card_rects[] = {{266, 373, 580, 64}, {266, 447, 580, 64}};
constexpr int content_x = 266;
constexpr int content_width = 580;
// The message text starts 64 from the left edge of its box, past the icon, so 64 + 416 = 480
// leaves a right margin of 20. Change the two widths together.
constexpr int message_width = 500;
constexpr int message_text_width = 416;

// Display text for the review and location pages. Whether the space suffices is read from
// free_space_enough_, so editing this string does not change the check.
constexpr const char16_t* space_required = u"6 GB free during setup, about 5 GB installed";

struct StepText {
    const char16_t* title;
    const char16_t* description;
};
// Indexed by position alongside step_states(), so the order here must be the order of the states.
// An uninstallation takes its titles from uninstall_pages() instead.
constexpr StepText steps[] = {{u"Version", u"Windows or Steam Deck"},
                              {u"Game disc", u"Original disc image"},
                              {u"Install location", u"Destination options"},
                              {u"Ready to install", u"Review your choices"},
                              {u"Installing", u"Copy and verify"}};

int estimated_text_height(const std::u16string& text, FontRole font, int width) {
    if (text.empty()) return 0;
    const FontSpec spec = font_spec(font);
    const double character = spec.size * 0.55;
    const int line_height = static_cast<int>(std::ceil(spec.size * 1.35));
    int lines = 0;
    std::size_t start = 0;
    // The comparison includes text.size(), so a newline at the end still counts as one more, empty
    // line: "a\n" gives 2. The loop ends because the last piece sets start to size + 1.
    while (start <= text.size()) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        const double line_width = double(end - start) * character;
        // An empty line still takes one line of height, and a width of zero or less is treated as
        // 1 to avoid dividing by zero.
        lines += std::max(1, static_cast<int>(std::ceil(line_width / std::max(1, width))));
        start = end + 1;
    }
    return lines * line_height;
}

// Used by both control_areas and scene, so that the box drawn and the buttons that can be clicked
// are based on the same height. An empty measure falls back to the estimate.
int message_text_height(const TextMeasure& measure, const std::u16string& text) {
    const int height = measure ? measure(text, FontRole::body, message_text_width)
                               : estimated_text_height(text, FontRole::body, message_text_width);
    // Keeps the box between 140 and 380 high, since message_box_height adds 120 for everything but
    // the text.
    return std::clamp(height, 20, 260);
}

// Caption, text, buttons and the margins between them.
int message_box_height(int text_height) { return 48 + text_height + 20 + 36 + 16; }

// Items in painting order, with the shared pieces (rows, texts, boxes) as small steps.
class SceneBuilder {
public:
    // Keeps a reference, so the vector must outlive the builder. Items are only appended, which
    // makes the order of calls the painting order.
    explicit SceneBuilder(std::vector<PaintItem>& items) : items_(items) {}

    void fill(Rect rect, Colour colour) { items_.push_back(FillRect{rect, colour}); }

    void text(std::u16string text, Rect rect, FontRole font, Colour colour, Align align = Align::left,
              bool wrap = false) {
        items_.push_back(TextRun{std::move(text), rect, font, colour, align, wrap, 0});
    }

    // The frame behind a group of rows. Add it before the rows, as it would otherwise be painted
    // over them.
    void box(Rect rect) {
        items_.push_back(RoundedBox{rect, palette::face, palette::border, 1, 6, false, palette::content});
    }

    // A label and its value, with a small dot in the row's accent before them.
    void row(int y, std::u16string label, std::u16string value, Colour accent = palette::accent,
             Colour value_colour = palette::text, Colour background = palette::content) {
        // The dot sits near the middle of the 22 high text line. Its last field is the colour
        // underneath: callers leave the default for rows directly on the page and pass
        // palette::face for rows inside a box.
        items_.push_back(RoundedBox{Rect{282, y + 8, 7, 7}, accent, accent, 0, 4, false, background});
        text(std::move(label), Rect{298, y, 132, 22}, FontRole::body, palette::muted);
        text(std::move(value), Rect{430, y, 400, 22}, FontRole::body_emphasis, value_colour);
    }

    void push(PaintItem item) { items_.push_back(std::move(item)); }

private:
    std::vector<PaintItem>& items_;
};

void add_header(SceneBuilder& scene) {
    scene.push(Gradient{header_band, palette::header_top, palette::header_bottom, false});
    scene.push(Stars{header_stars(header_band.width, header_band.height)});
    // The circles below are 680 and more across and reach far below the header, so they are
    // clipped to the band.
    scene.push(PushClip{header_band});
    // Largest first, because each smaller disc covers the middle of the one before and leaves only
    // a ring of it. The blend weights are 63, 147 and 207 for 16, 9 and 4, so the colour changes
    // in steps towards the core.
    for (int c : {16, 9, 4}) {
        const Colour glow = blend(palette::header_bottom, palette::step_done_fill, 255 - 12 * c);
        scene.push(RoundedBox{Rect{460 - c, 80 - c, 680 + 2 * c, 680 + 2 * c}, glow, glow, 0, 0, true,
                              palette::header_bottom});
    }
    const Colour rim = blend(palette::accent_pressed, palette::content, 110);
    scene.push(RoundedBox{Rect{464, 85, 680, 680}, rim, rim, 0, 0, true, palette::header_bottom});
    scene.push(RoundedBox{Rect{460, 80, 680, 680}, palette::glow_core, palette::glow_core, 0, 0, true, rim});
    // Must balance the PushClip above; without it everything added later, from the title to the
    // footer, would stay clipped to the header band.
    scene.push(PopClip{});
    // Pushed directly instead of through text(), because that helper sets the last field to 0 and
    // the title needs 4.
    scene.push(TextRun{u"TESSAVON", Rect{28, 0, 400, 104}, FontRole::display, palette::text, Align::left, false, 4});
    scene.fill(Rect{0, 104, 880, 3}, palette::accent);
}

}  // namespace

// The y where the content below the summary box of a successful end page starts. Three rows end at
// 303, the box at 323, and 18 more gives 341; a repair has a fourth row, 28 lower, hence 369. Both
// control_areas and scene use it to place the launch card.
int Wizard::end_rows_bottom() const {
    return repairing() ? 369 : 341;
}

// Rebuilds the list from the current state on each call, so a result kept across a state change is
// out of date. The rectangles must equal those scene() paints.
std::vector<ControlArea> Wizard::control_areas() const {
    std::vector<ControlArea> areas;
    auto add = [&](ControlId id, ControlKind kind, Rect rect) {
        // Controls the current state does not have are left out, while disabled ones stay in with
        // their flag cleared. This also lets the two edit fields, and the two browse buttons, be
        // listed with the same rectangle.
        if (has_control(id)) areas.push_back(ControlArea{id, kind, rect, enabled(id)});
    };
    add(ControlId::windows_card, ControlKind::option_card, windows_card_rect);
    add(ControlId::steamdeck_card, ControlKind::option_card, steamdeck_card_rect);
    add(ControlId::disc_edit, ControlKind::edit, edit_rect);
    add(ControlId::browse_disc, ControlKind::button, browse_rect);
    add(ControlId::destination_edit, ControlKind::edit, edit_rect);
    add(ControlId::browse_folder, ControlKind::button, browse_rect);
    for (std::size_t i = 0; i < edition().cards.size(); ++i) {
        // The index is held to 1 because there are two rectangles; scene() uses the same
        // expression.
        add(edition().cards[i].id, ControlKind::check_card, option_card_rects[std::min<std::size_t>(i, 1)]);
    }
    add(ControlId::launch_card, ControlKind::check_card,
        Rect{content_x, end_rows_bottom() + (warning_text_.empty() ? 0 : 48), 580, 64});
    add(ControlId::back, ControlKind::button, back_rect);
    add(ControlId::primary, ControlKind::primary_button, primary_rect);
    add(ControlId::cancel, ControlKind::button, cancel_rect);
    if (message_) {
        // Only the message's buttons can be reached while it is shown.
        const int box_height = message_box_height(message_text_height(measure_, message_->text));
        // Centres the box with the same arithmetic as scene(). In a window 880 wide, box_x is 190
        // and the right limit for the buttons is 674, so No starts at 558 and Yes at 430, with 12
        // between them.
        const int box_x = (window_width - message_width) / 2;
        const int box_y = (window_height - box_height) / 2;
        // Counts up from the bottom of the box: a margin of 16 and a button of 36, the same
        // numbers message_box_height adds.
        const int buttons_y = box_y + box_height - 16 - 36;
        const int right = box_x + message_width - 16;
        // Drops the areas of the page and footer collected above. The message buttons are then
        // added as enabled without asking has_control or enabled.
        areas.clear();
        if (message_->kind == WizardMessage::Kind::question) {
            areas.push_back(ControlArea{ControlId::message_yes, ControlKind::primary_button,
                                        Rect{right - 116 - 12 - 116, buttons_y, 116, 36}, true});
            areas.push_back(
                ControlArea{ControlId::message_no, ControlKind::button, Rect{right - 116, buttons_y, 116, 36}, true});
        } else {
            areas.push_back(ControlArea{ControlId::message_ok, ControlKind::primary_button,
                                        Rect{right - 116, buttons_y, 116, 36}, true});
        }
    }
    return areas;
}

Scene Wizard::scene() const {
    Scene result;
    SceneBuilder scene(result.items);
    const EditionPages& pages = edition();
    // The choices a review lists, for an installation and a repair alike.
    const auto review_rows = [&] {
        const Colour on = palette::text;
        scene.row(225, u"Disc image", path_display_text(options_.iso_path), palette::accent, on, palette::face);
        scene.row(253, u"Destination", path_display_text(options_.destination), palette::accent, on, palette::face);
        scene.row(281, u"Platform", pages.platform_text, palette::accent, on, palette::face);
        scene.row(309, u"Shortcuts", shortcuts_text(), palette::accent, on, palette::face);
        scene.row(337, u"Disk space", space_required, palette::accent, on, palette::face);
    };
    const HostPages& versions = host_pages(services_.host);
    // Falls back to the estimate, so the page code can call measure without testing it. The
    // message helpers take measure_ itself, since they make that choice on their own.
    const TextMeasure measure = measure_ ? measure_ : TextMeasure(estimated_text_height);

    add_header(scene);

    // The step list.
    scene.fill(step_region, palette::step_list);
    scene.fill(Rect{231, 107, 1, 479}, palette::separator);
    // Decides how many steps are listed. It must not return more entries than the title table in
    // use has, because both are read by index without a check.
    const std::vector<StepState> states = step_states();
    const int shown_steps = static_cast<int>(states.size());
    for (int i = 0; i < shown_steps; ++i) {
        const int y = 133 + 52 * i;
        const Rect marker{28, y, 28, 28};
        const StepState state = states[static_cast<std::size_t>(i)];
        if (i + 1 < shown_steps) {
            // The line to the next marker. Markers are 28 high and 52 apart, so 16 starting at y +
            // 32 leaves a gap of 4 at each end; x 41 with width 2 is centred on the marker. The
            // last step has none.
            scene.fill(Rect{41, y + 32, 2, 16}, state == StepState::complete
                                                    ? blend(palette::border, palette::accent, 150)
                                                    : palette::separator);
        }
        // Builds the digit as a single character, which works for up to nine steps.
        const std::u16string number(1, static_cast<char16_t>(u'1' + i));
        switch (state) {
            case StepState::complete:
                scene.push(StatusIcon{marker, palette::step_list, palette::step_done_fill, palette::accent,
                                      GlyphKind::check});
                break;
            case StepState::current:
                scene.push(RoundedBox{marker, palette::accent, palette::accent, 0, 0, true, palette::step_list});
                scene.text(number, marker, FontRole::body_emphasis, palette::on_accent, Align::centre);
                break;
            case StepState::failed:
                scene.push(StatusIcon{marker, palette::step_list, palette::failure_fill, palette::failure,
                                      GlyphKind::cross});
                break;
            case StepState::cancelled:
                scene.push(StatusIcon{marker, palette::step_list, palette::warning_fill, palette::warning,
                                      GlyphKind::warning});
                break;
            case StepState::later:
                scene.push(RoundedBox{marker, palette::step_list, palette::border, 1, 0, true, palette::step_list});
                scene.text(number, marker, FontRole::body, palette::dim, Align::centre);
                break;
        }
        // Current, failed and cancelled steps share the bright text colour; the marker tells them
        // apart.
        const Colour title = state == StepState::later      ? palette::dim
                             : state == StepState::complete ? palette::muted
                                                            : palette::text;
        const char16_t* step_title = uninstalling_ ? uninstall_pages().steps[i].title : steps[i].title;
        const char16_t* step_description = uninstalling_ ? uninstall_pages().steps[i].description : steps[i].description;
        scene.text(step_title, Rect{68, y - 1, 150, 18}, FontRole::body_emphasis, title);
        scene.text(step_description, Rect{68, y + 16, 150, 16}, FontRole::small,
                   state == StepState::later ? palette::dim : palette::muted);
    }

    // The page.
    scene.fill(content_region, palette::content);
    const bool end = finished_;
    // The end page has a 40 wide icon at 266, so its title starts at 322. Subtracting title_x from
    // 846 keeps the right edge in place, giving a width of 524 instead of 580.
    const int title_x = end ? 322 : content_x;
    scene.text(title(), Rect{title_x, 131, 846 - title_x, 36}, FontRole::heading, palette::text);
    scene.text(subtitle(), Rect{title_x, 167, 846 - title_x, 22}, FontRole::body, palette::muted);

    // Reads the state once and uses it both for the item and for its look, so the two agree. The
    // background must be the colour the button lies on: content, footer or the face of a message
    // box.
    auto button = [&](ControlId id, const std::u16string& caption, Rect rect, bool primary, FontRole font,
                      Colour background) {
        const ControlState state = state_of(id);
        scene.push(Button{id, rect, caption, font, primary, state, background, button_look(primary, state, background)});
    };
    // Used for the version choice with radio set and for the independent options without it.
    // Whether it is on comes from checked(id), not from the caller.
    auto card = [&](ControlId id, Rect rect, std::u16string title_text, std::u16string description, bool radio) {
        const ControlState state = state_of(id);
        const bool on = checked(id);
        scene.push(Card{id, rect, std::move(title_text), std::move(description), radio, on, state, palette::content,
                        card_look(on, state, palette::content)});
    };
    auto edit = [&](ControlId id, const std::u16string& value) {
        // While a message is open the field does not count as focused here, even though focus_
        // still names it.
        const bool focused = !message_ && focus_ == id;
        const ControlState state = state_of(id);
        scene.push(RoundedBox{edit_rect, palette::edit,
                              state.focused || focused ? palette::accent
                              : hover_ == id           ? palette::border_hovered
                                                       : palette::border,
                              1, 4, false, palette::content});
        // The text area is inset by 10 on each side of the frame, so it is 444 wide inside the 464
        // wide box.
        scene.push(EditField{id, edit_rect, Rect{edit_rect.x + 10, edit_rect.y, edit_rect.width - 20, edit_rect.height},
                             value, FontRole::body, palette::text, palette::edit, focused, edit_revision_, 32767});
    };
    auto caption = [&](int y, const char16_t* text) {
        scene.text(text, Rect{content_x, y, content_width, 20}, FontRole::body_emphasis, palette::muted);
    };

    if (end) {
        scene.push(StatusIcon{Rect{266, 141, 40, 40}, palette::content,
                              succeeded_          ? palette::success_fill
                              : cancel_requested_ ? palette::warning_fill
                                                  : palette::failure_fill,
                              succeeded_          ? palette::success
                              : cancel_requested_ ? palette::warning
                                                  : palette::failure,
                              succeeded_          ? GlyphKind::check
                              : cancel_requested_ ? GlyphKind::warning
                                                  : GlyphKind::cross});
        if (succeeded_ && uninstalling_) {
            const UninstallPages& removal = uninstall_pages();
            // The key is tested before the lookup because result_ is const here and a lookup
            // cannot add a missing entry. Anything but a number is shown as 0.
            const Json* files = result_.is_object() && result_.contains("removed_files") ? &result_["removed_files"]
                                                                                           : nullptr;
            const std::string count = files != nullptr && files->is_number() ? std::to_string(files->get<std::uint64_t>())
                                                                             : std::string("0");
            scene.box(Rect{content_x, 211, content_width, 112});
            scene.row(225, removal.removed_from_label, path_display_text(options_.destination), palette::accent,
                      palette::text, palette::face);
            // The count holds ASCII digits, so copying it character by character into UTF-16 is
            // exact. The percentages further down rely on the same.
            scene.row(253, removal.files_label, std::u16string(count.begin(), count.end()), palette::accent,
                      palette::text, palette::face);
            scene.row(281, removal.stayed_label, stayed_text(), palette::accent, palette::text, palette::face);
            if (!warning_text_.empty()) {
                scene.push(Glyph{GlyphKind::warning, 266, 341, 18, palette::warning, 1.8});
                scene.text(warning_text_, Rect{292, 339, 554, 40}, FontRole::body, palette::warning, Align::left,
                           true);
            }
        } else if (succeeded_) {
            // From here y is a running position: each block that is shown moves it down by its own
            // height and gap. The launch card has to stay the first block after the warning,
            // because control_areas computes its place that way.
            int y = end_rows_bottom();
            // Derives the height from y, so the box grows with the fourth row: 341 - 18 - 211 =
            // 112, or 140 for a repair.
            scene.box(Rect{content_x, 211, content_width, y - 18 - 211});
            scene.row(225, pages.folder_label, path_display_text(options_.destination), palette::accent, palette::text,
                      palette::face);
            scene.row(253, u"Time taken", elapsed_text(), palette::accent, palette::text, palette::face);
            scene.row(281, u"Shortcuts", shortcuts_text(), palette::accent, palette::text, palette::face);
            if (repairing()) {
                scene.row(309, repair_pages().changed_label, repaired_text(), palette::accent, palette::text,
                          palette::face);
            }
            if (!warning_text_.empty()) {
                scene.push(Glyph{GlyphKind::warning, 266, double(y), 18, palette::warning, 1.8});
                scene.text(warning_text_, Rect{292, y - 2, 554, 40}, FontRole::body, palette::warning, Align::left,
                           true);
                // Must stay equal to the 48 in control_areas, or the launch card would react
                // beside the place where it is painted.
                y += 48;
            }
            if (has_control(ControlId::launch_card)) {
                card(ControlId::launch_card, Rect{content_x, y, content_width, 64}, u"Launch Tessavon",
                     u"Start the game when setup closes.", false);
                y += 64 + 16;
            } else if (pages.done_note != nullptr) {
                scene.text(pages.done_note, Rect{content_x, y, content_width, 44}, FontRole::body, palette::muted,
                           Align::left, true);
                y += 44 + 16;
            }
            // What the player still has to do for an entry to appear (Steam reads its library when it starts).
            for (const OptionCard* made : made_cards()) {
                // A note is shown only for a card that needs Steam and only while steam_running_
                // is set; notes of cards with other needs are passed over.
                if (made->made_note == nullptr || !(made->needs == OptionCard::Needs::steam && steam_running_)) continue;
                scene.push(Glyph{GlyphKind::information, 266, double(y + 2), 18, palette::accent, 1.8});
                scene.text(made->made_note, Rect{292, y, 554, 22}, FontRole::body, palette::text);
                y += 30;
            }
        } else {
            // Measured with the width the text is drawn at, 548, which is the box less 16 on each
            // side. At the upper limit of 305 the box ends at 211 + 329 = 540, above the footer
            // line at 586.
            const int height = std::clamp(measure(error_text_, FontRole::body, 548), 20, 305);
            scene.box(Rect{content_x, 211, content_width, height + 24});
            scene.text(error_text_, Rect{282, 223, 548, height}, FontRole::body, palette::text, Align::left, true);
        }
    } else if (page_ == page_version) {
        card(ControlId::windows_card, windows_card_rect, versions.windows.card_title, versions.windows.card_description,
             true);
        card(ControlId::steamdeck_card, steamdeck_card_rect, versions.steamdeck.card_title,
             versions.steamdeck.card_description, true);
    } else if (page_ == page_disc) {
        caption(211, u"Disc image");
        edit(ControlId::disc_edit, disc_text_);
        button(ControlId::browse_disc, u"Browse...", browse_rect, false, FontRole::body, palette::content);
        if (disc_found_) {
            scene.row(283, u"Disc image", u"Found", palette::success);
        } else {
            scene.row(283, u"Disc image", u"No file selected", palette::warning);
        }
        scene.row(309, u"Required", u"North American release (SLUS-990.77)");
    } else if (page_ == page_location) {
        caption(211, u"Destination folder");
        edit(ControlId::destination_edit, destination_text_);
        button(ControlId::browse_folder, u"Browse...", browse_rect, false, FontRole::body, palette::content);
        scene.row(283, u"Space required", space_required);
        // Tested before free_space_enough_, so an unknown amount is not reported as too little.
        if (!free_space_known_) {
            scene.row(309, u"Space available", u"Checked when you continue", palette::accent, palette::dim);
        } else if (free_space_enough_) {
            scene.row(309, u"Space available", free_space_text_, palette::success, palette::text);
        } else {
            scene.row(309, u"Space available", free_space_text_, palette::failure, palette::failure);
        }
        caption(347, pages.options_caption);
        // An edition without option cards shows its note in the place where the first card would
        // be.
        if (pages.cards.empty()) {
            scene.text(pages.location_note, Rect{content_x, 373, content_width, 44}, FontRole::body, palette::muted,
                       Align::left, true);
        }
        for (std::size_t i = 0; i < pages.cards.size(); ++i) {
            const OptionCard& option = pages.cards[i];
            const bool can = usable(option);
            // The reason replaces the description only when the card cannot be used and has a
            // reason to give; otherwise the description stays.
            card(option.id, option_card_rects[std::min<std::size_t>(i, 1)], option.title,
                 can || option.unavailable == nullptr ? option.description : option.unavailable, false);
        }
        if (checking_) {
            const std::string share = std::to_string(check_progress_) + "%";
            // Sits 16 below the end of the second option card, 447 + 64 = 511, so it fits under
            // both cards.
            scene.row(527, repair_pages().check_label,
                      repair_pages().checking_text + std::u16string(share.begin(), share.end()));
        }
    } else if (page_ == page_review && uninstalling_) {
        // The branch for uninstalling comes before the ones for a repair and a plain installation,
        // since all three share page_review.
        const UninstallPages& removal = uninstall_pages();
        scene.box(Rect{content_x, 211, content_width, 108});
        const Colour on = palette::text;
        scene.row(225, removal.folder_label, path_display_text(options_.destination), palette::accent, on,
                  palette::face);
        scene.row(253, removal.removed_label, removal.removed_text, palette::failure, on, palette::face);
        scene.row(281, removal.stays_label, removal.stays_text, palette::success, on, palette::face);
        scene.text(removal.confirm_note, Rect{content_x, 339, content_width, 80}, FontRole::body, palette::muted,
                   Align::left, true);
    } else if (page_ == page_review && repairing()) {
        const RepairPages& repair = repair_pages();
        // Holds the five shared rows and two more: the last ends at 393 + 22 = 415, and the box at
        // 431 leaves a margin of 16. An added row needs 28 more here and a lower note.
        scene.box(Rect{content_x, 211, content_width, 220});
        const Colour on = palette::text;
        review_rows();
        // The accent turns to the warning colour only when the list has entries; with none, the
        // row shows repair.no_files through file_list_text.
        scene.row(365, repair.changed_label, file_list_text(found_.changed, repair.no_files),
                  found_.changed.empty() ? palette::accent : palette::warning, on, palette::face);
        scene.row(393, repair.missing_label, file_list_text(found_.missing, repair.no_files),
                  found_.missing.empty() ? palette::accent : palette::warning, on, palette::face);
        scene.text(repair.review_note, Rect{content_x, 451, content_width, 80}, FontRole::body, palette::muted,
                   Align::left, true);
    } else if (page_ == page_review) {
        scene.box(Rect{content_x, 211, content_width, 164});
        review_rows();
        scene.text(u"Setup checks your disc, installs the game and converts the original movies and audio. This takes "
                   u"a few minutes. Existing saves and settings are kept, and you can cancel until the final step.",
                   Rect{content_x, 395, content_width, 80}, FontRole::body, palette::muted, Align::left, true);
    } else {
        // The progress view.
        scene.text(status_line_, Rect{266, 199, 490, 22}, FontRole::body, palette::text);
        const std::string percent = std::to_string(progress_) + "%";
        scene.text(std::u16string(percent.begin(), percent.end()), Rect{756, 199, 90, 22}, FontRole::body_emphasis,
                   palette::accent, Align::right);
        const Rect bar{266, 231, 580, 8};
        const int value = std::clamp(progress_, 0, 100);
        Rect fill{};
        // Integer arithmetic rounds down: 37 gives 580 * 37 / 100 = 214. Small values are raised
        // to the bar's height, so 1 gives 8 instead of 5, and 0 keeps the empty rectangle.
        if (value > 0) fill = Rect{bar.x, bar.y, std::max(bar.height, bar.width * value / 100), bar.height};
        scene.push(ProgressBar{bar, value, palette::content, fill});
        const int completed = completed_phases(progress_);
        // The phases describe an installation, so an uninstallation lists none. With completed at
        // 2, the first two get check marks, the third is highlighted as running and the fourth is
        // dim; at 4 all are checked.
        for (int i = 0; i < (uninstalling_ ? 0 : 4); ++i) {
            const int y = 263 + 26 * i;
            const Rect icon{266, y + 3, 16, 16};
            if (i < completed) {
                scene.push(StatusIcon{icon, palette::content, palette::success_fill, palette::success, GlyphKind::check});
                scene.text(install_phases[i], Rect{292, y, 554, 22}, FontRole::body, palette::muted);
            } else if (i == completed) {
                scene.push(RoundedBox{icon, palette::content, palette::accent, 2, 0, true, palette::content});
                scene.text(install_phases[i], Rect{292, y, 554, 22}, FontRole::body_emphasis, palette::text);
            } else {
                scene.push(RoundedBox{icon, palette::content, palette::border, 2, 0, true, palette::content});
                scene.text(install_phases[i], Rect{292, y, 554, 22}, FontRole::body, palette::dim);
            }
        }
        // Both notes use the same place, so only one may appear; a cancel already requested takes
        // precedence over the lock.
        if (cancel_requested_) {
            scene.text(u"Setup will stop as soon as it safely can.", Rect{266, 504, 580, 20}, FontRole::body,
                       palette::warning);
        } else if (cancel_locked_) {
            scene.text(u"Cancel is unavailable while setup finishes the installation.", Rect{266, 504, 580, 20},
                       FontRole::body, palette::warning);
        }
        scene.text(u"Elapsed " + elapsed_text(), Rect{266, 530, 580, 22}, FontRole::small, palette::dim);
    }

    // The footer.
    scene.fill(footer_region, palette::footer);
    scene.fill(Rect{0, 586, 880, 1}, palette::separator);
    scene.text(footer_text(), Rect{28, 605, 400, 36}, FontRole::body, palette::muted);
    // These three are added on every page whatever has_control says, whereas control_areas lists
    // only those the state has. A button item here therefore need not have an area of its own.
    button(ControlId::back, u"Back", back_rect, false, FontRole::body, palette::footer);
    button(ControlId::primary, primary_caption(), primary_rect, true, FontRole::body_emphasis, palette::footer);
    button(ControlId::cancel, u"Cancel", cancel_rect, false, FontRole::body, palette::footer);

    // Must be set before the message is drawn, because the loop below paints its buttons from this
    // list. With a message open it holds nothing but those buttons.
    result.controls = control_areas();
    if (message_) {
        result.modal = true;
        const int text_height = message_text_height(measure_, message_->text);
        const int box_height = message_box_height(text_height);
        // Has to match the position computed in control_areas. With a text height of 20 the box is
        // 140 high, the text ends at 68 and the buttons start at 88 from its top.
        const Rect box{(window_width - message_width) / 2, (window_height - box_height) / 2, message_width, box_height};
        // Covers everything added so far, so the page and footer must already be in the list and
        // the box must follow.
        scene.fill(Rect{0, 0, window_width, window_height}, palette::shade);
        scene.push(RoundedBox{box, palette::face, palette::border_hovered, 1, 8, false, palette::content});
        const bool question = message_->kind == WizardMessage::Kind::question;
        scene.push(StatusIcon{Rect{box.x + 20, box.y + 20, 32, 32}, palette::face,
                              question ? palette::step_done_fill : palette::failure_fill,
                              question ? palette::accent : palette::failure,
                              question ? GlyphKind::information : GlyphKind::cross});
        scene.text(message_->caption, Rect{box.x + 64, box.y + 20, message_text_width, 22}, FontRole::body_emphasis,
                   palette::text);
        scene.text(message_->text, Rect{box.x + 64, box.y + 48, message_text_width, text_height}, FontRole::body,
                   palette::muted, Align::left, true);
        // Takes the rectangles straight from the control list, so the painted buttons cannot drift
        // from the clickable ones. An id other than yes or no is labelled OK, which is right
        // because no page control is left in the list.
        for (const ControlArea& area : result.controls) {
            const char16_t* label = area.id == ControlId::message_yes ? u"Yes"
                                    : area.id == ControlId::message_no ? u"No"
                                                                       : u"OK";
            button(area.id, label, area.rect, area.kind == ControlKind::primary_button,
                   area.kind == ControlKind::primary_button ? FontRole::body_emphasis : FontRole::body, palette::face);
        }
    }
    return result;
}

}  // namespace tessavon::setup
