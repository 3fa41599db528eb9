// A child program for the tests of child processes: does what its arguments ask, then exits.
//
//   tessavon-test-child <behaviour> <value>
//   tessavon-test-child --convert-movie <iso> <folder> <stem> <behaviour> <value>   (the movie worker's form)
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/processors.h"

namespace {

int run(const std::string& behaviour, const std::string& value, int argc, char** argv) {
    namespace fs = std::filesystem;
    if (behaviour == "succeed") {
        std::cout << value << std::flush;
        return 0;
    }
    if (behaviour == "fail") {
        std::cerr << value << "\n" << std::flush;
        return 1;
    }
    if (behaviour == "exit") return std::atoi(value.c_str());
    if (behaviour == "processors") {
        std::cout << tessavon::setup::platform::logical_processors() << std::flush;
        return 0;
    }
    if (behaviour == "signal") {
        // The default action, even where a sanitizer runtime has taken the signal over.
        int signal = std::atoi(value.c_str());
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 0;
    }
    if (behaviour == "flood") {
        // Digits in a repeating pattern, so the reader can tell which bytes it kept.
        long count = std::atol(value.c_str());
        std::string piece;
        for (long i = 0; i < count; ++i) piece.push_back(static_cast<char>('0' + i % 10));
        std::fwrite(piece.data(), 1, piece.size(), stdout);
        std::fflush(stdout);
        return 1;
    }
    if (behaviour == "sleep") {
        // Tells the test who it is through a file in its working folder, then waits to be ended.
        std::ofstream("child.pid") << fs::read_symlink("/proc/self").string();
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(value.c_str())));
        return 0;
    }
    if (behaviour == "fds") {
        std::string list;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            fs::path target = fs::read_symlink(entry.path(), error);
            list += entry.path().filename().string() + " " + target.string() + "\n";
        }
        std::cout << list << std::flush;
        return 1;
    }
    if (behaviour == "cwd") {
        std::cout << fs::current_path().string() << std::flush;
        return 1;
    }
    if (behaviour == "arguments") {
        for (int i = 1; i < argc; ++i) std::cout << "[" << argv[i] << "]";
        std::cout << std::flush;
        return 1;
    }
    if (behaviour == "input") {
        // Standard input must be the null device: at its end at once.
        std::cout << (std::cin.get() == EOF ? "end" : "data") << std::flush;
        return 1;
    }
#if defined(_WIN32)
    if (behaviour == "handle") {
        // Whether a handle value of the parent's names anything here: only what the handle list passes should.
        DWORD flags = 0;
        HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
        std::cout << (GetHandleInformation(handle, &flags) ? "open" : "closed") << std::flush;
        return 1;
    }
    if (behaviour == "wait") {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(value.c_str())));
        return 0;
    }
#endif
    std::cerr << "Unknown behaviour: " << behaviour << "\n";
    return 99;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--convert-movie") return run(argv[5], argv[6], argc, argv);
    if (argc == 3) return run(argv[1], argv[2], argc, argv);
    std::cerr << "Usage: tessavon-test-child <behaviour> <value>\n";
    return 98;
}
