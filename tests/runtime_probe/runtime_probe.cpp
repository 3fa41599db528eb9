// A small C++ program for the dependency check's tests: built once with the shared C++ runtime and once with
// the static one, as the release is, so the check sees both kinds of real executable.
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    std::string text = argc > 1 ? argv[1] : "probe";
    std::thread worker([&text] { text += " ran"; });
    worker.join();
    std::cout << text << "\n";
    return 0;
}
