// The resource stage: every recipe asset reused or converted and installed, archive group by archive group.
#pragma once

#include "install/install_context.h"
#include "install/movie_handler.h"

namespace tessavon::setup {

// Groups run in byte order of their archive text; a group whose assets are all intact is not read.
void run_resource_stage(InstallContext& context, MovieHandler& movies);

}  // namespace tessavon::setup
