// Linux keeps no list of installed programs: the menu entry's action is where players remove the game.
#include "platform/uninstall_entry.h"

namespace tessavon::setup::platform {

bool has_uninstall_list() {
    return false;
}

void write_uninstall_entry(const UninstallEntry&) {}

std::optional<std::string> uninstall_entry_location() {
    return std::nullopt;
}

bool remove_uninstall_entry() {
    return false;
}

}  // namespace tessavon::setup::platform
