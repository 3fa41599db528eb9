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
Bytes convert_stream(ByteView source, const Json& asset) {
    const auto rate = static_cast<std::uint32_t>(number_parameter(asset, "rate"));
    const auto channels = static_cast<std::uint32_t>(number_parameter(asset, "channels"));
    return make_wav(decode_stream(source, channels), channels, rate);
}

}  // namespace

Bytes convert_member(std::string_view kind, ByteView source, const Json& asset) {
    if (kind == "raw") return to_bytes(source);
    if (kind == "effect-bitmap-v1") return convert_texture(convert_rgb16_texture, source, asset);
    if (kind == "rgba-bitmap-v1") return convert_texture(convert_rgba_texture, source, asset);
    if (kind == "effect-index-bitmap-v1") return convert_texture(convert_indexed_texture, source, asset);
    if (kind == "speech-vocabulary-v1") return convert_speech_vocabulary(source);
    if (kind == "motion-sounds-v1") return convert_motion_sounds(source);
    if (kind == "inventory-tsv-v1") return convert_inventory(source);
    if (kind == "interaction-tsv-v1") return convert_interactions(source);
    if (kind == "stream-wav-v1") return convert_stream(source, asset);
    throw SetupError("Unsupported native conversion: " + std::string(kind));
}

}  // namespace tessavon::setup
