// Dear ImGui's input text, styled as the wizard's edit box and kept in step with the wizard's own copy.
#include "wizard/sdl/text_input.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace tessavon::setup::sdl_view {
namespace {

ImVec4 colour_vector(Colour colour) {
    return ImVec4(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
}

}  // namespace

void TextInput::set_text(std::string text) {
    buffer_ = std::move(text);
    reload_pending_ = true;
}

bool TextInput::show(const FontSet& fonts, int dpi, const EditField& field, bool focused) {
    ImGuiContext& context = *ImGui::GetCurrentContext();
    ImGui::PushID(key_);
    const ImGuiID id = ImGui::GetID("##text");
    bool reload = reload_pending_;
    if (!loaded_ || field.revision != revision_) {
        buffer_ = utf16_to_utf8(field.text);
        revision_ = field.revision;
        loaded_ = true;
        reload = true;
    }
    // While active, Dear ImGui edits its own copy; a text set from outside needs the input released first.
    if (reload && context.ActiveId == id) ImGui::ClearActiveID();
    reload_pending_ = false;
    if (!focused && context.ActiveId == id) ImGui::ClearActiveID();

    ImFont* font = fonts.font(field.font);
    const float x0 = static_cast<float>(scale_layout(field.text_rect.x, dpi));
    const float y0 = static_cast<float>(scale_layout(field.text_rect.y, dpi));
    const float x1 = static_cast<float>(scale_layout(field.text_rect.right(), dpi));
    const float y1 = static_cast<float>(scale_layout(field.text_rect.bottom(), dpi));
    const float padding = std::max(0.0f, std::floor((y1 - y0 - font->FontSize) / 2));

    ImGui::PushFont(font);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, padding));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    // The scene has painted the box with its border; a frame of the input's own would cover the border's top
    // and bottom where the text rectangle meets them.
    const ImVec4 clear(0, 0, 0, 0);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, clear);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, clear);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, clear);
    ImGui::PushStyleColor(ImGuiCol_Text, colour_vector(field.colour));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, colour_vector(blend(field.background, palette::accent, 110)));
    ImGui::SetCursorScreenPos(ImVec2(x0, y0));
    ImGui::PushItemWidth(x1 - x0);
    if (focused && context.ActiveId != id) ImGui::SetKeyboardFocusHere();
    // A selection asked for is made in the first frame the input is active (a reload releases it first).
    auto apply_selection = [](ImGuiInputTextCallbackData* data) {
        auto* selection = static_cast<std::optional<std::pair<std::size_t, std::size_t>>*>(data->UserData);
        if (*selection) {
            const int from = std::min(static_cast<int>((*selection)->first), data->BufTextLen);
            const int to = std::min(static_cast<int>((*selection)->second), data->BufTextLen);
            data->SelectionStart = from;
            data->SelectionEnd = to;
            data->CursorPos = to;
            selection->reset();
        }
        return 0;
    };
    const bool active = context.ActiveId == id && !reload;
    const bool changed = ImGui::InputText("##text", &buffer_,
                                          selection_ && active ? ImGuiInputTextFlags_CallbackAlways : ImGuiInputTextFlags_None,
                                          apply_selection, &selection_);
    ImGui::PopItemWidth();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    ImGui::PopFont();
    ImGui::PopID();

    if (changed) {
        // The wizard keeps at most the field's length in UTF-16 units.
        std::u16string wide = utf8_to_utf16(buffer_);
        if (wide.size() > field.max_length) {
            wide.resize(field.max_length);
            if (!wide.empty() && wide.back() >= 0xD800 && wide.back() < 0xDC00) wide.pop_back();
            buffer_ = utf16_to_utf8(wide);
            reload_pending_ = true;
        }
    }
    return changed;
}

}  // namespace tessavon::setup::sdl_view
