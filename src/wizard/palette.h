// The wizard's colours: one dark palette shared by every view, and the blend that mixes two of them.
#pragma once

#include <cstdint>

namespace tessavon::setup {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;  // only the modal shade is translucent; every palette colour is opaque

    friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

constexpr Colour rgb(std::uint32_t value) {
    return Colour{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value), 255};
}

// Per channel a + (b - a) * t / 255 with integer division; t from 0 (a) to 255 (b).
constexpr Colour blend(Colour a, Colour b, int t) {
    auto channel = [t](int from, int to) { return static_cast<std::uint8_t>(from + (to - from) * t / 255); };
    return Colour{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), 255};
}

namespace palette {

inline constexpr Colour footer = rgb(0x090C12);
inline constexpr Colour step_list = rgb(0x080B11);
inline constexpr Colour content = rgb(0x0B0F16);       // also around secondary buttons and behind row dots
inline constexpr Colour edit = rgb(0x070A0F);          // edit boxes, unchecked indicator, pressed secondary
inline constexpr Colour face = rgb(0x111721);          // secondary button face, boxes
inline constexpr Colour face_hovered = rgb(0x171F2C);  // hovered secondary button and card
inline constexpr Colour separator = rgb(0x18202D);     // separators, disabled border, inactive connector
inline constexpr Colour border = rgb(0x212C3C);        // idle borders, rings of later steps
inline constexpr Colour border_hovered = rgb(0x384A62);
inline constexpr Colour track = rgb(0x161E2B);  // progress bar track
inline constexpr Colour accent = rgb(0x38CEEC);
inline constexpr Colour accent_hovered = rgb(0x74E0F6);
inline constexpr Colour accent_pressed = rgb(0x22A2C0);
inline constexpr Colour on_accent = rgb(0x04141C);  // text and glyphs on the accent
inline constexpr Colour text = rgb(0xECF2F8);
inline constexpr Colour muted = rgb(0x96A6BA);  // labels, descriptions
inline constexpr Colour dim = rgb(0x5C6A7E);    // disabled, later steps, elapsed time
inline constexpr Colour success = rgb(0x54D696);
inline constexpr Colour success_fill = rgb(0x0E2E22);
inline constexpr Colour warning = rgb(0xFFAA40);  // cancelled and warnings
inline constexpr Colour warning_fill = rgb(0x342410);
inline constexpr Colour failure = rgb(0xF06058);  // failure and "not enough" space
inline constexpr Colour failure_fill = rgb(0x381416);
inline constexpr Colour step_done_fill = rgb(0x0E2E3C);  // completed-step marker

// The header band's own colours.
inline constexpr Colour header_top = rgb(0x04070C);
inline constexpr Colour header_bottom = rgb(0x0C1421);
inline constexpr Colour star_dark = rgb(0x0A101A);
inline constexpr Colour star_light = rgb(0xC8E1FF);
inline constexpr Colour glow_core = rgb(0x060A11);

// Behind a modal message, over the whole window.
inline constexpr Colour shade = Colour{0, 0, 0, 150};

}  // namespace palette
}  // namespace tessavon::setup
