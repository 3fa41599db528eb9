// The usage and version texts.
#include "app/usage.h"

namespace tessavon::setup {

// Builds the texts that setup_main writes to standard output for the help and version modes before
// it returns 0. The two functions share no state and take no input, so neither depends on the rest
// of the command line. The usage is one fixed literal: a mode or option changed in the parser must
// be changed here by hand too.
std::string usage_text() {
    // Adjacent literals join into one string, so each line needs its own \n, or it runs into the
    // next. Descriptions begin after 40 characters; a mode too long for that, such as --install
    // with its two values, has its description on the following line, indented by 40 spaces.
    return "Usage: tessavon-setup [mode] [options]\n"
           "\n"
           "Without a mode, setup opens the wizard. The command-line modes are silent: their result is the exit\n"
           "code (0 success, 1 failure) and, with --report <file>, a JSON report.\n"
           "\n"
           "Modes:\n"
           "  --validate-iso --iso <image>          open and identify the disc image\n"
           "  --install --iso <image> --destination <folder>\n"
           "                                        install without user interface\n"
           "  --repair --iso <image> --destination <folder>\n"
           "                                        install, moving owned files that were changed into\n"
           "                                        setup-repair-<time> in the folder instead of refusing them\n"
           "  --uninstall <folder>                  remove the installation in the folder; files the player\n"
           "                                        changed, saves and other files stay\n"
           "  --verify-installation <folder>/data   check installed data against its manifest\n"
           "  --check-package                       extract and verify every member of the embedded package\n"
           "\n"
           "Options:\n"
           "  --platform windows|steamdeck          the platform to install for\n"
           "  --cache-data <folder>                 reuse the movies of an earlier installation's data folder\n"
           "  --desktop                             create a desktop shortcut\n"
           "  --no-start-menu                       create no Start menu shortcut\n"
           "  --no-shortcuts                        create no shortcut\n"
           "  --add-to-steam                        add the game to each Steam user's library (Steam Deck version\n"
           "                                        on Linux)\n"
           "  --menu-entry                          add the game to the applications menu (Steam Deck version\n"
           "                                        on Linux)\n"
           "  --force                               with --uninstall, remove changed owned files too\n"
           "  --wizard                              with --uninstall, ask and show the result in a window\n"
           "  --report <file>                       write the JSON report to this file\n"
           "  --progress                            show an installation's progress and a failure on standard error\n"
           "  --help                                print this text\n"
           "  --version                             print the program's version\n"
           "\n"
           "Options are read left to right and match exactly; a value option takes the next argument.\n";
}

// The line break is part of the text, because setup_main passes it on without adding one.
std::string version_text() {
    // Starting from a std::string makes each + a concatenation; two plain literals cannot be
    // added.
    return std::string("tessavon-setup ") + TESSAVON_VERSION + "\n";
}

}  // namespace tessavon::setup
