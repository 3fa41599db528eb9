// Shortcuts as freedesktop desktop entries: Exec holds the quoted target, Path the working folder.
#include "platform/shell_link.h"

#include <string_view>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"

namespace tessavon::setup::platform {
namespace {

// A string value of a desktop entry: backslash, line ends and tabs escaped.
std::string entry_value(std::string_view text) {
    std::string value;
    for (char c : text) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\r':
                value += "\\r";
                break;
            case '\t':
                value += "\\t";
                break;
            default:
                value.push_back(c);
        }
    }
    return value;
}

// One argument of an Exec line, quoted so that no character of the folder name can change the command.
std::string exec_argument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        // These four keep a special meaning inside double quotes, so each gets a backslash; a
        // percent sign would start a field code and is doubled instead. The text 50% $x becomes
        // "50%% \$x".
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        if (c == '%') quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// Undoes entry_value, and also reads \s as a space, which entry_value never writes. None when a
// backslash ends the value or stands before any other character.
std::optional<std::string> unescape_value(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text.push_back(value[i]);
            continue;
        }
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case '\\':
                text.push_back('\\');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 's':
                text.push_back(' ');
                break;
            default:
                return std::nullopt;
        }
    }
    return text;
}

// The program of an Exec value: its first argument, quoted or not, with its escapes undone.
std::optional<std::string> exec_program(std::string_view exec) {
    std::string program;
    if (!exec.starts_with('"')) {
        // Without a space, find gives npos and substr takes the whole value.
        std::size_t end = exec.find(' ');
        program = exec.substr(0, end);
    } else {
        std::size_t i = 1;
        for (; i < exec.size() && exec[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the argument.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            program.push_back(exec[i]);
        }
        // The loop ran out without meeting the closing quote.
        if (i == exec.size()) return std::nullopt;
    }
    std::string unescaped;
    for (std::size_t i = 0; i < program.size(); ++i) {
        // A doubled percent sign becomes one, so 50%% gives 50%; a single one stays, as in %U.
        if (program[i] == '%' && i + 1 < program.size() && program[i + 1] == '%') ++i;
        unescaped.push_back(program[i]);
    }
    if (unescaped.empty()) return std::nullopt;
    return unescaped;
}

// The Exec target of the [Desktop Entry] group, or none when the entry has no readable one.
std::optional<std::string> exec_target(std::string_view entry) {
    bool in_group = false;
    while (!entry.empty()) {
        std::size_t end = entry.find('\n');
        std::string_view line = entry.substr(0, end);
        // The npos case needs its own branch: end + 1 would wrap to 0, entry would keep its full
        // length and the loop would never end.
        entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Any other header leaves the group, so the Exec of a [Desktop Action ...] group is
            // not mistaken for the shortcut's target.
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (key.ends_with(' ')) key.remove_suffix(1);
        if (key != "Exec") continue;
        std::string_view value = line.substr(equals + 1);
        while (value.starts_with(' ')) value.remove_prefix(1);
        // The first Exec of the group decides: if it cannot be decoded the answer is none, and
        // later lines are not tried. The value's escapes go first, then the quoting, the reverse
        // of the order in which write_shortcut applies them.
        auto unescaped = unescape_value(value);
        if (!unescaped) return std::nullopt;
        return exec_program(*unescaped);
    }
    return std::nullopt;
}

}  // namespace

std::string shortcut_file_name(const std::string& name) {
    return name + ".desktop";
}

std::optional<std::string> shortcut_target(const std::filesystem::path& link) {
    std::string content;
    try {
        content = std::string(as_text(read_file(link)));
    } catch (const std::exception&) {
        // A file that cannot be read throws, while one that reads but holds no usable target gives
        // none, so callers can tell the two apart.
        throw SetupError("Existing shortcut cannot be inspected");
    }
    auto target = exec_target(content);
    if (!target || !is_valid_utf8(*target)) return std::nullopt;
    return target;
}

void write_shortcut(const std::filesystem::path& link, const ShortcutContent& content) {
    std::string target = path_to_utf8(content.target);
    std::string entry = "[Desktop Entry]\nType=Application\nName=Tessavon\n";
    entry += "Comment=" + entry_value(content.description) + "\n";
    // Quoting comes first and value escaping second, so the backslashes added by the quoting are
    // themselves doubled. A target /a$b is quoted as "/a\$b" and stored as "/a\\$b".
    entry += "Exec=" + entry_value(exec_argument(target)) + "\n";
    entry += "Path=" + entry_value(path_to_utf8(content.working_folder)) + "\n";
    entry += "Icon=" + entry_value(path_to_utf8(content.icon)) + "\n";
    entry += "Terminal=false\n";
    entry += "Categories=Game;\n";
    if (!content.actions.empty()) {
        entry += "Actions=";
        // Ids go in unescaped, here and in the group header below, and both must match; a
        // semicolon or bracket in an id would break the entry, hence letters and digits only.
        for (const ShortcutAction& action : content.actions) entry += action.id + ";";
        entry += "\n";
    }
    for (const ShortcutAction& action : content.actions) {
        std::string exec = exec_argument(path_to_utf8(action.program));
        // Each argument is quoted on its own, so one that contains spaces stays a single argument.
        for (const std::string& argument : action.arguments) exec += " " + exec_argument(argument);
        entry += "\n[Desktop Action " + action.id + "]\nName=" + entry_value(action.name) +
                 "\nExec=" + entry_value(exec) + "\n";
    }
    try {
        write_file(link, entry);
    } catch (const std::exception&) {
        throw SetupError("Cannot save shortcut");
    }
}

}  // namespace tessavon::setup::platform
