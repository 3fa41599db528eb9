// Placeholder until this part is built: every entry fails cleanly.
#include "disc/game_archive.h"
#include "core/error.h"

namespace tessavon::setup {

ArchiveMembers parse_archive(ByteView) { throw SetupError("Game archives are not available yet"); }

}  // namespace tessavon::setup
