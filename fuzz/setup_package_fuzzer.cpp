// The embedded setup package: its member table, then every member extracted, decompressed and verified.
#include "fuzz_input.h"
#include "package/setup_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tessavon::setup;
    return fuzz::run_parser([&] {
        SetupPackage package(ByteView(data, size));
        for (const PackageMember& member : package.members()) {
            try {
                package.extract(member.path);
            } catch (const std::exception&) {
            }
        }
    });
}
