// Process start on Linux: no COM, no common controls, and the arguments are argv's bytes.
#include "platform/startup.h"

namespace tessavon::setup::platform {

ComApartment::ComApartment(ComThreading) {}

ComApartment::~ComApartment() = default;

bool ComApartment::restart(ComThreading) {
    return true;
}

void register_common_controls() {}

std::optional<std::vector<std::string>> process_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace tessavon::setup::platform
