// Argument parsing and the choice of run mode, free of any operating-system call.
#include "app/command_line.h"

#include <string_view>

#include "core/error.h"
#include "core/text.h"

namespace tessavon::setup {
namespace {

// An argument that is not text; the report path may still follow it.
class InvalidArgumentText : public SetupError {
public:
    InvalidArgumentText() : SetupError("Invalid Windows path") {}
};

// Arguments arrive as bytes; one that is not UTF-8 could not have come from a Windows command line.
const std::string& checked_argument(const std::string& argument) {
    if (!is_valid_utf8(argument)) throw InvalidArgumentText();
    return argument;
}

// The options that take the next argument as their value.
bool takes_value(std::string_view option) {
    for (std::string_view known :
         {"--iso", "--destination", "--platform", "--cache-data", "--report", "--verify-installation", "--uninstall"}) {
        if (option == known) return true;
    }
    return false;
}

class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    bool done() const { return next_ >= arguments_.size(); }
    const std::string& option() { return checked_argument(raw_option()); }
    const std::string& raw_option() { return arguments_[next_++]; }
    // A value option takes the next argument, whatever it looks like.
    const std::string& raw_value() {
        require(!done(), "Incomplete setup argument");
        return arguments_[next_++];
    }
    const std::string& value() { return checked_argument(raw_value()); }
    std::filesystem::path path_value() { return utf8_to_path(value()); }

private:
    const std::vector<std::string>& arguments_;
    // Starts at 1 to pass over the program path.
    std::size_t next_ = 1;
};

// The match is exact and case-sensitive, so "Windows" is refused.
Platform platform_value(std::string_view text) {
    if (text == "windows") return Platform::windows;
    if (text == "steamdeck") return Platform::steamdeck;
    throw SetupError("--platform must be windows or steamdeck");
}

// The Steam library and menu entries belong to the Steam Deck version installed on this Linux device.
void require_device_option(bool given, const std::string& option, Platform platform) {
    if (!given) return;
    require(host_platform == Platform::steamdeck, option + " is only available when setup runs on Linux");
    require(platform == Platform::steamdeck, option + " needs --platform steamdeck");
}

// Only the report path is taken from the arguments after one that is not text; values are skipped as values.
void find_report_path(ArgumentReader& reader, CommandLine& command_line) {
    while (!reader.done()) {
        const std::string& option = reader.raw_option();
        if (!takes_value(option) || reader.done()) continue;
        const std::string& value = reader.raw_value();
        if (option == "--report" && is_valid_utf8(value)) command_line.report_path = utf8_to_path(value);
    }
}

void parse_options(ArgumentReader& reader, CommandLine& command_line) {
    InstallOptions& options = command_line.options;
    while (!reader.done()) {
        const std::string& option = reader.option();
        if (option == "--install") {
            command_line.install = true;
            command_line.silent = true;
        } else if (option == "--repair") {
            command_line.install = true;
            command_line.silent = true;
            options.repair = true;
        } else if (option == "--iso") {
            options.iso_path = reader.path_value();
        } else if (option == "--destination") {
            options.destination = reader.path_value();
        } else if (option == "--platform") {
            // Only compared, never converted: a value that is not text is just another wrong value.
            options.platform = platform_value(reader.raw_value());
        } else if (option == "--cache-data") {
            options.cache_data = reader.path_value();
        } else if (option == "--desktop") {
            options.desktop_shortcut = true;
        } else if (option == "--no-shortcuts") {
            options.desktop_shortcut = false;
            options.start_menu_shortcut = false;
        } else if (option == "--no-start-menu") {
            options.start_menu_shortcut = false;
        } else if (option == "--add-to-steam") {
            options.add_to_steam = true;
        } else if (option == "--menu-entry") {
            options.menu_entry = true;
        } else if (option == "--report") {
            command_line.report_path = reader.path_value();
        } else if (option == "--validate-iso") {
            command_line.validate = true;
            command_line.silent = true;
        } else if (option == "--verify-installation") {
            command_line.verify = true;
            command_line.silent = true;
            command_line.verify_folder = reader.path_value();
        } else if (option == "--uninstall") {
            command_line.uninstall = true;
            command_line.silent = true;
            command_line.uninstall_folder = reader.path_value();
        } else if (option == "--wizard") {
            command_line.wizard = true;
        } else if (option == "--force") {
            command_line.force = true;
        } else if (option == "--check-package") {
            command_line.check_package = true;
            command_line.silent = true;
        } else if (option == "--progress") {
            command_line.progress = true;
        } else if (option == "--help") {
            command_line.help = true;
        } else if (option == "--version") {
            command_line.version = true;
        } else {
            throw SetupError("Unknown setup argument: " + option);
        }
    }
    // Only an uninstall has a window of its own besides the wizard; the other modes stay silent.
    require(!command_line.wizard || command_line.uninstall, "--wizard needs --uninstall");
    if (command_line.wizard && !command_line.install && !command_line.validate && !command_line.verify &&
        !command_line.check_package) {
        command_line.silent = false;
    }
    // Checked once every argument is read: a later --platform decides what an earlier option is for.
    require_device_option(options.add_to_steam, "--add-to-steam", options.platform);
    require_device_option(options.menu_entry, "--menu-entry", options.platform);
}

}  // namespace

void parse_command_line(const std::vector<std::string>& arguments, CommandLine& command_line) {
    if (arguments.size() >= 2 && arguments[1] == "--convert-movie") {
        command_line.silent = true;
        command_line.worker = true;
        command_line.worker_values.assign(arguments.begin() + 2, arguments.end());
        return;
    }
    ArgumentReader reader(arguments);
    try {
        parse_options(reader, command_line);
    } catch (const InvalidArgumentText&) {
        // The failure report is written wherever a later --report names a readable path.
        find_report_path(reader, command_line);
        throw;
    }
}

RunMode choose_run_mode(const CommandLine& command_line) {
    if (command_line.worker) return RunMode::movie_worker;
    if (command_line.help) return RunMode::help;
    if (command_line.version) return RunMode::version;
    if (command_line.validate) return RunMode::validate_iso;
    if (command_line.verify) return RunMode::verify_installation;
    if (command_line.check_package) return RunMode::check_package;
    if (command_line.install) return RunMode::install;
    if (command_line.uninstall) return command_line.wizard ? RunMode::uninstall_wizard : RunMode::uninstall;
    return RunMode::wizard;
}

}  // namespace tessavon::setup
