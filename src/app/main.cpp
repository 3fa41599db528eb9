// The tessavon-setup executable.
#include <string>
#include <vector>

#include "app/setup_main.h"
#include "platform/startup.h"

// Hands the platform's argument list to setup_main and exits with its result; unreadable arguments
// are reported through a default CommandLine instead.
int main(int argc, char** argv) {
    auto arguments = tessavon::setup::platform::process_arguments(argc, argv);
    if (!arguments) return tessavon::setup::report_failure(tessavon::setup::CommandLine(), "Cannot read setup arguments");
    return tessavon::setup::setup_main(*arguments);
}
