// Whether setup can make the installation folder and write in it, checked before anything is installed.
#pragma once

#include <filesystem>

namespace tessavon::setup {

// Creates the missing folders of `folder`, writes and removes a probe file in it, and removes the folders it
// created, so that nothing is left that was not there. When any of it fails: "Setup cannot write to this
// folder: " + the system's text + ". Choose another folder."
void probe_destination(const std::filesystem::path& folder);

}  // namespace tessavon::setup
