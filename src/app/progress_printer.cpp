// What --progress shows on standard error: a plain line per status, or one line redrawn in place on a terminal.
#include "app/progress_printer.h"

#include <algorithm>

#include "core/text.h"
#include "platform/standard_error.h"

namespace tessavon::setup {
namespace {

// Statuses arrive through the callback in show, which without a terminal width writes each as a
// line at once, and otherwise stores it and redraws the terminal's line. A second thread, running
// tick, redraws that line about once a second so that the clock moves between statuses. Both
// threads share the stored status, the pace and the drawn length, and touch them under mutex_.
constexpr int bar_width = 20;
constexpr int movie_stage_start = 75;
constexpr int movie_stage_end = 85;
// A pace judged from less than this would jump about.
constexpr std::chrono::seconds settle_time(10);

// Hours appear only when there are some: 65 seconds give 1:05, 3725 give 1:02:05.
std::string clock_text(std::chrono::seconds time) {
    const auto total = std::max<long long>(time.count(), 0);
    const long long hours = total / 3600, minutes = total / 60 % 60, seconds = total % 60;
    std::string text = hours > 0 ? std::to_string(hours) + ":" : "";
    text += (hours > 0 && minutes < 10 ? "0" : "") + std::to_string(minutes) + ":";
    text += (seconds < 10 ? "0" : "") + std::to_string(seconds);
    return text;
}

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character.
bool starts_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The first `count` characters of UTF-8 text, never a partial one.
std::string_view first_characters(std::string_view text, std::size_t count, std::size_t& taken) {
    taken = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!starts_character(text[i])) continue;
        // Cutting where the next character starts keeps the last one's continuation bytes.
        if (taken == count) return text.substr(0, i);
        ++taken;
    }
    return text;
}

}  // namespace

std::string progress_line(int progress, std::string_view status, std::chrono::seconds elapsed,
                          std::optional<std::chrono::seconds> left, int columns) {
    progress = std::clamp(progress, 0, 100);
    std::string line = std::to_string(progress) + "%";
    // The clamp above keeps this at four characters or fewer; a longer text would make the
    // unsigned subtraction wrap.
    line.insert(0, std::string(4 - line.size(), ' '));
    const int filled = progress * bar_width / 100;
    line += " [" + std::string(filled, '#') + std::string(bar_width - filled, '-') + "] ";
    line += clock_text(elapsed);
    if (left) line += ", about " + clock_text(*left) + " left";
    line += "  ";
    line += status;
    std::size_t characters = 0;
    return std::string(first_characters(line, static_cast<std::size_t>(std::max(columns - 1, 0)), characters));
}

void TimeLeft::observe(int progress, std::chrono::seconds now) {
    progress_ = progress;
    // Only the first report inside the stage sets the start, which may be past 75.
    if (!movie_start_ && progress >= movie_stage_start && progress < movie_stage_end) {
        movie_start_ = now;
        start_progress_ = progress;
    }
}

std::optional<std::chrono::seconds> TimeLeft::estimate(std::chrono::seconds now) const {
    // Progress beyond the start is also what keeps the divisor below from being zero.
    if (!movie_start_ || progress_ >= movie_stage_end || progress_ <= start_progress_) return std::nullopt;
    const std::chrono::seconds spent = now - *movie_start_;
    if (spent < settle_time) return std::nullopt;
    // From 75 to 79 in 120 seconds leaves 120 * 6 / 4 = 180 seconds.
    return spent * (movie_stage_end - progress_) / (progress_ - start_progress_);
}

ProgressPrinter::ProgressPrinter(std::optional<int> columns) : columns_(columns) {
    // ticker_ is the last member, so all that tick uses is constructed before the thread starts.
    if (columns_) ticker_ = std::jthread([this](std::stop_token stop) { tick(stop); });
}

ProgressPrinter::~ProgressPrinter() {
    if (ticker_.joinable()) {
        ticker_.request_stop();
        wake_.notify_all();
        ticker_.join();
    }
    // Locked only after the join: tick must retake mutex_ to leave its wait, so joining with it
    // held would deadlock.
    std::lock_guard lock(mutex_);
    if (line_open_) platform::write_standard_error("\n");
}

StatusCallback ProgressPrinter::callback() {
    return [this](const std::u16string& text, int progress) { show(text, progress); };
}

std::chrono::seconds ProgressPrinter::elapsed() const {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
}

void ProgressPrinter::show(const std::u16string& text, int progress) {
    std::string status = utf16_to_utf8(text);
    std::lock_guard lock(mutex_);
    if (!columns_) {
        platform::write_standard_error(std::to_string(progress) + "% " + status + "\n");
        return;
    }
    status_ = std::move(status);
    progress_ = progress;
    left_.observe(progress, elapsed());
    draw();
}

void ProgressPrinter::draw() {
    const std::chrono::seconds now = elapsed();
    std::string line = progress_line(progress_, status_, now, left_.estimate(now), *columns_);
    std::size_t characters = 0;
    // Counted in characters, not bytes, as the cover below is a number of screen positions: 60
    // drawn before and 52 now need 8 spaces.
    first_characters(line, line.size(), characters);
    // Spaces cover what a longer line before left on screen; no terminal escape is needed.
    const std::size_t cover = drawn_ > characters ? drawn_ - characters : 0;
    platform::write_standard_error("\r" + line + std::string(cover, ' '));
    drawn_ = characters;
    line_open_ = true;
}

void ProgressPrinter::tick(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        // The wait releases mutex_, so show can run meanwhile; with a predicate that stays false,
        // it ends by timeout or stop request.
        wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        if (!stop.stop_requested() && line_open_) draw();
    }
}

}  // namespace tessavon::setup
