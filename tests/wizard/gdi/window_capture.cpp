// Client-area capture through the screen DC, and a plain 24-bit BMP writer.
#include "window_capture.h"

#include <fstream>
#include <stdexcept>

namespace tessavon::setup::test {
namespace {

// Low byte first, as BMP fields are stored, whatever the machine's own byte order: 54 becomes 36
// 00 in hex. Bits above the lowest 16 are dropped.
void put16(std::vector<char>& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8 & 0xFF));
}

void put32(std::vector<char>& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

// Copies the source into a 32-bit bitmap whose memory can be read directly, whatever format the
// source has. Throws when the copy's DC or bitmap cannot be made.
Capture Capture::of_dc(HDC source, int width, int height) {
    Capture capture;
    capture.width_ = width;
    capture.height_ = height;
    capture.pixels_.assign(static_cast<std::size_t>(width) * height, 0);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // With the top row first, word y * width + x is pixel (x, y), the index that at() uses.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // At 32 bits a row has no padding, so the loop below can run over the bitmap as one flat
    // array.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC copy = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (copy == nullptr || bitmap == nullptr) throw std::runtime_error("Cannot make a capture bitmap");
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may batch its drawing; without the flush the memory could be read before the copy has
    // reached it.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    // The top byte of a BI_RGB word has no defined meaning, so it is cleared to leave 0xRRGGBB.
    for (std::size_t i = 0; i < capture.pixels_.size(); ++i) capture.pixels_[i] = words[i] & 0xFFFFFF;
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(copy, old);
    DeleteObject(bitmap);
    DeleteDC(copy);
    return capture;
}

// Reads the screen rather than asking the window to paint, so anything lying over the window is
// captured too.
Capture Capture::client_area(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC area = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(area, bitmap);
    BitBlt(area, 0, 0, client.right, client.bottom, screen, origin.x, origin.y, SRCCOPY);
    Capture capture = of_dc(area, client.right, client.bottom);
    SelectObject(area, old);
    DeleteObject(bitmap);
    DeleteDC(area);
    ReleaseDC(nullptr, screen);
    return capture;
}

Pixel Capture::at(int x, int y) const {
    // No real colour has negative parts, so a position outside the capture compares unequal to one
    // instead of reading past the pixels.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return Pixel{-1, -1, -1};
    const std::uint32_t value = pixels_[static_cast<std::size_t>(y) * width_ + x];
    return hex(value);
}

void Capture::save_bmp(const std::filesystem::path& path) const {
    // BMP rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes, stored as 12, and
    // a width of 4 gives 12, stored as they are.
    const std::uint32_t row = (static_cast<std::uint32_t>(width_) * 3 + 3) / 4 * 4;
    const std::uint32_t image = row * static_cast<std::uint32_t>(height_);
    std::vector<char> out;
    out.push_back('B');
    out.push_back('M');
    // The pixels start after 54 bytes: 14 of file header and 40 of info header.
    put32(out, 54 + image);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width_));
    put32(out, static_cast<std::uint32_t>(height_));  // bottom-up
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, image);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // A positive height in the header means the last row is stored first, and 24-bit pixels are
    // stored blue, green, red.
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            const Pixel p = at(x, y);
            out.push_back(static_cast<char>(p.b));
            out.push_back(static_cast<char>(p.g));
            out.push_back(static_cast<char>(p.r));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(width_) * 3; pad < row; ++pad) out.push_back(0);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // A stream that failed to open stays failed through the write, so this test reports that as
    // well.
    if (!file) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace tessavon::setup::test
