// Finds the black bands above and below the pictures of a written MP4.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tessavon::setup {

// Rows removed at the top and, equally, at the bottom of every picture of the movie.
std::uint32_t scan_aperture(const std::filesystem::path& mp4_path, std::uint32_t width, std::uint32_t height);

// The smaller of the dark rows above and below a packed 24-bit RGB picture; none when every row is dark.
std::optional<std::uint32_t> picture_margin(const std::uint8_t* rgb, int row_stride, std::uint32_t width,
                                            std::uint32_t height);

// The crop for the smallest margin of all pictures (`height` when none had content).
std::uint32_t aperture_crop(std::uint32_t smallest_margin, std::uint32_t height);

// Whether the crop is 0 for this smallest margin and for every smaller one, so that no later picture can change it.
bool aperture_crop_is_settled(std::uint32_t smallest_margin, std::uint32_t height);

// The ".aperture" file: its signature line and the visible rectangle.
std::string aperture_text(std::uint32_t width, std::uint32_t height, std::uint32_t crop);

}  // namespace tessavon::setup
