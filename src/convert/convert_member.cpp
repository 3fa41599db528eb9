// The dispatcher for every kind that turns one archive member into one file.
#include "convert/convert_member.h"

#include <cstdint>
#include <string>

#include "convert/stream_audio.h"
#include "convert/text_tables.h"
#include "convert/texture.h"
#include "convert/wav.h"
#include "core/error.h"

namespace tessavon::setup {

namespace {

// Checked access: a missing key or a value that is not a number fails with the JSON library's own error.
std::int32_t number_parameter(const Json& asset, const char* key) {
    return asset.at(key).get<std::int32_t>();
}

// "height" is read before "width", so a record lacking both names "height".
template <typename Converter>
Bytes convert_texture(Converter converter, ByteView source, const Json& asset) {
    const std::int32_t height = number_parameter(asset, "height");
    const std::int32_t width = number_parameter(asset, "width");
    return converter(source, width, height);
}

// "rate" is read before "channels", so a record lacking both names "rate".
Bytes convert_stream(ByteView source, const Json& asset, std::uint64_t limit) {
    const auto rate = static_cast<std::uint32_t>(number_parameter(asset, "rate"));
    const auto channels = static_cast<std::uint32_t>(number_parameter(asset, "channels"));
    // Every 2048 bytes of source give 7168 bytes of sound, known before any is decoded.
    check_output_size(wav_header_size + source.size() / 2048 * 7168, limit);
    return make_wav(decode_stream(source, channels), channels, rate);
}

}  // namespace

Bytes convert_member(std::string_view kind, ByteView source, const Json& asset, std::uint64_t limit) {
    if (kind == "raw") {
        check_output_size(source.size(), limit);
        return to_bytes(source);
    }
    if (kind == "effect-bitmap-v1") return convert_texture(convert_rgb16_texture, source, asset);
    if (kind == "rgba-bitmap-v1") return convert_texture(convert_rgba_texture, source, asset);
    if (kind == "effect-index-bitmap-v1") return convert_texture(convert_indexed_texture, source, asset);
    if (kind == "speech-vocabulary-v1") return convert_speech_vocabulary(source, limit);
    if (kind == "motion-sounds-v1") return convert_motion_sounds(source, limit);
    if (kind == "inventory-tsv-v1") return convert_inventory(source, limit);
    if (kind == "interaction-tsv-v1") return convert_interactions(source, limit);
    if (kind == "stream-wav-v1") return convert_stream(source, asset, limit);
    throw SetupError("Unsupported native conversion: " + std::string(kind));
}

}  // namespace tessavon::setup
