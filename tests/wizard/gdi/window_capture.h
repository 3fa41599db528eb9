// Reading back what a window shows: its client area copied from the screen into a bitmap, saved as BMP.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessavon::setup::test {

struct Pixel {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

inline Pixel hex(std::uint32_t value) {
    return Pixel{static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                 static_cast<int>(value & 0xFF)};
}

class Capture {
public:
    // The window's client area as the screen shows it.
    static Capture client_area(HWND window);
    // Whatever has been drawn on a memory DC of the given size.
    static Capture of_dc(HDC dc, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    Pixel at(int x, int y) const;
    void save_bmp(const std::filesystem::path& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;  // top-down rows of 0x00RRGGBB
};

}  // namespace tessavon::setup::test
