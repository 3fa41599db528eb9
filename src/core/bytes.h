// Owning and viewing byte buffers and the bounded little-endian readers and writers over them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tessavon::setup {

using Bytes = std::vector<std::uint8_t>;

// A non-owning window into bytes; it never outlives the buffer it looks into.
class ByteView {
public:
    // A default view is null with size 0, so begin() equals end() and a loop over it does nothing.
    constexpr ByteView() = default;
    constexpr ByteView(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    // Lets a Bytes value be passed wherever a view is expected. The view keeps the raw pointer, so
    // it goes stale once the vector is resized past its capacity or destroyed.
    ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}  // NOLINT: implicit by design

    constexpr const std::uint8_t* data() const { return data_; }
    constexpr std::uint64_t size() const { return size_; }
    constexpr bool empty() const { return size_ == 0; }
    constexpr const std::uint8_t* begin() const { return data_; }
    constexpr const std::uint8_t* end() const { return data_ + size_; }

private:
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};

// Because it is marked noreturn, code after a failed check_extent is unreachable, and the readers
// need no error value of their own.
[[noreturn]] void throw_out_of_bounds();

// True when `count` bytes at `offset` lie inside a buffer of `size` bytes.
constexpr bool extent_fits(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
    // Subtracting instead of adding offset and count keeps huge values from wrapping around. With
    // size 100 and offset 96, a count of 4 fits (4 <= 4) and 5 does not. An offset equal to size
    // fits only with a count of 0.
    return offset <= size && count <= size - offset;
}

inline void check_extent(ByteView view, std::uint64_t offset, std::uint64_t count) {
    if (!extent_fits(view.size(), offset, count)) throw_out_of_bounds();
}

// The result borrows the same memory as the input view. Offsets into it start again at 0, and its
// own size becomes the new bound.
inline ByteView subview(ByteView view, std::uint64_t offset, std::uint64_t count) {
    check_extent(view, offset, count);
    return ByteView(view.data() + offset, count);
}

inline std::uint8_t read_u8(ByteView view, std::uint64_t offset) {
    check_extent(view, offset, 1);
    return view.data()[offset];
}

inline std::uint16_t read_u16le(ByteView view, std::uint64_t offset) {
    check_extent(view, offset, 2);
    const std::uint8_t* p = view.data() + offset;
    // For the bytes 34 12 this gives 0x34 | 0x1200 = 0x1234, whatever the byte order of the host.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t read_u32le(ByteView view, std::uint64_t offset) {
    check_extent(view, offset, 4);
    const std::uint8_t* p = view.data() + offset;
    // Each byte is widened to unsigned before shifting, since a byte of 0x80 or more shifted by 24
    // as an int would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t read_u64le(ByteView view, std::uint64_t offset) {
    // Checking all 8 bytes first also ensures that offset + 4 below cannot wrap.
    check_extent(view, offset, 8);
    return static_cast<std::uint64_t>(read_u32le(view, offset)) |
           (static_cast<std::uint64_t>(read_u32le(view, offset + 4)) << 32);
}

inline float read_f32le(ByteView view, std::uint64_t offset) {
    std::uint32_t bits = read_u32le(view, offset);
    float value;
    // Copying the bits keeps them unchanged and avoids reading an integer through a float pointer,
    // which the aliasing rules forbid.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The bytes of a `width`-byte field up to its first NUL, or the whole field when it has none.
std::string fixed_string(ByteView view, std::uint64_t offset, std::uint64_t width);

inline void append_u16le(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void append_u32le(Bytes& bytes, std::uint32_t value) {
    // Lowest byte first, the order read_u32le expects: 0x12345678 is appended as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// No copy is made, so the text must outlive the view.
inline ByteView as_bytes(std::string_view text) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string_view as_text(ByteView view) {
    return std::string_view(reinterpret_cast<const char*>(view.data()), view.size());
}

inline Bytes to_bytes(ByteView view) { return Bytes(view.begin(), view.end()); }

}  // namespace tessavon::setup
