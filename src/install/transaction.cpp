// Placeholder until this part is built: every entry fails cleanly.
#include "install/transaction.h"
#include "core/error.h"

namespace tessavon::setup {

RecoveryRequired::RecoveryRequired(const std::string& text) : std::runtime_error(text) {}
InstallTransaction::InstallTransaction() { throw SetupError("Installation is not available yet"); }
InstallTransaction::~InstallTransaction() = default;
void InstallTransaction::ensure_directory(const std::filesystem::path&) {}
void InstallTransaction::prepare_replace(const std::filesystem::path&) {}
void InstallTransaction::install_bytes(const std::filesystem::path&, ByteView) {}
void InstallTransaction::install_text(const std::filesystem::path&, std::string_view) {}
std::string InstallTransaction::commit() { return {}; }
std::string InstallTransaction::rollback() { return {}; }

}  // namespace tessavon::setup
