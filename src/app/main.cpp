// The tessavon-setup executable.
#include <string>
#include <vector>

#include "app/setup_main.h"

// Passes the arguments, program path first, to setup_main and returns its exit code.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    return tessavon::setup::setup_main(arguments);
}
