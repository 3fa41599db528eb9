// The publication of a converted installation: data manifest, verification, program files, shortcuts, commit.
#pragma once

#include "install/install_context.h"

namespace tessavon::setup {

// Returns the result document with every key but "timings" and "seconds"; the transaction is committed.
Json run_publication(InstallContext& context);

}  // namespace tessavon::setup
