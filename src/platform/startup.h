// What a process sets up before its mode runs: COM for its first thread, the common controls, its arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessavon::setup::platform {

enum class ComThreading { apartment, multithreaded };

// COM for the calling thread while this lives, ended only when it was started here (nothing on Linux).
class ComApartment {
public:
    explicit ComApartment(ComThreading threading);
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    // Ends COM if this started it and starts it again with `threading`; false when that fails.
    bool restart(ComThreading threading);

private:
    bool started_ = false;
};

// Registers the standard and progress-bar window classes of the common controls (nothing on Linux).
void register_common_controls();

// The arguments the process was started with, program path first, as UTF-8: the command line as Windows splits
// it, or argv here. An argument that is not well-formed UTF-16 stays recognisably invalid UTF-8, so the parser
// refuses it as "Invalid Windows path" at its place. None when the system gives no list.
std::optional<std::vector<std::string>> process_arguments(int argc, char** argv);

}  // namespace tessavon::setup::platform
