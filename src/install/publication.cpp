// The publication of a converted installation: data manifest, verification, program files, shortcuts, commit.
#include "install/publication.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/installed_path.h"
#include "core/text.h"
#include "install/recipe.h"
#include "install/shortcuts.h"
#include "install/verification.h"

namespace fs = std::filesystem;

namespace tessavon::setup {

namespace {

const char16_t* program_status(Platform platform) {
    return platform == Platform::steamdeck ? u"Prepare the native Steam Deck runtime"
                                           : u"Install the native Windows executable";
}

// Verification reads the manifest back from the folder, and takes the document written when it reads the same text.
Json publish_data(InstallContext& context) {
    InstalledFiles& files = context.files;
    const Json manifest = files.build_data_manifest(context.disc.identity(), recipe_deferred(context.recipe));
    files.move_obsolete_data_files();
    const std::string text = files.write_data_manifest(manifest);
    context.report.status(u"Verify the installed game data", 85);
    Json result =
        verify_installation(files.data_folder(), context.report, WrittenManifest{text, manifest}, files.digests());
    context.timer.lap("verification_seconds");
    return result;
}

Json install_programs(InstallContext& context) {
    InstalledFiles& files = context.files;
    Json metadata = files.build_installation_metadata(context.disc.identity());
    const fs::path licenses = files.folder() / "licenses";
    if (fs::exists(licenses)) refuse_links_in_tree(licenses);
    files.check_program_files();
    context.report.status(program_status(context.options.platform), 94);
    files.install_program_files(metadata);
    files.move_obsolete_program_files(metadata);
    return metadata;
}

// Past the last cancellation point: a shortcut failure only costs a warning.
void add_shortcuts(InstallContext& context, Json& metadata, Json& warnings) {
    if (context.options.platform == Platform::steamdeck) {
        metadata["shortcuts"] = Json::array();
        return;
    }
    try {
        metadata["shortcuts"] = create_shortcuts(context.files.folder(), context.options.desktop_shortcut,
                                                 context.options.start_menu_shortcut);
    } catch (const std::exception& failure) {
        warnings.push_back(std::string("Installed successfully, but a shortcut could not be created: ") +
                           failure.what());
    }
}

}  // namespace

Json run_publication(InstallContext& context) {
    Json result = publish_data(context);
    Json metadata = install_programs(context);

    context.report.check_cancel();
    context.report.notify(u"Finish the verified installation", 97);

    add_shortcuts(context, metadata, context.warnings);
    context.files.write_installation_metadata(metadata);
    result["warnings"] = context.warnings;
    result["destination"] = display_path(context.files.folder());
    result["platform"] = platform_name(context.options.platform);
    result["reused_assets"] = context.reused;
    result["converted_movies"] = context.converted_movies;
    context.timer.lap("publication_seconds");

    context.report.notify(u"Finishing installation...", 99);
    const std::string backup_failure = context.transaction.commit();
    context.timer.lap("cleanup_seconds");
    if (!backup_failure.empty()) {
        result["warnings"].push_back("Installed successfully, but a previous-file backup could not be removed: " +
                                     backup_failure);
    }
    return result;
}

}  // namespace tessavon::setup
