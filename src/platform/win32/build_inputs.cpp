// The build inputs as resources of the running executable: the package is RCDATA 201, the digest RCDATA 202.
#include "platform/build_inputs.h"

#include <windows.h>

namespace tessavon::setup::platform {
namespace {

constexpr int package_resource = 201;
constexpr int digest_resource = 202;

// The bytes of one RCDATA resource of this executable; none when it carries no such resource.
std::optional<ByteView> resource_bytes(int id) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return std::nullopt;
    const void* data = LockResource(loaded);
    DWORD size = SizeofResource(module, found);
    if (data == nullptr) return std::nullopt;
    return ByteView(static_cast<const std::uint8_t*>(data), size);
}

}  // namespace

std::optional<ByteView> embedded_package() {
    return resource_bytes(package_resource);
}

std::string supported_elf_sha256() {
    auto digest = resource_bytes(digest_resource);
    if (!digest) return std::string();
    return std::string(reinterpret_cast<const char*>(digest->data()), digest->size());
}

}  // namespace tessavon::setup::platform
