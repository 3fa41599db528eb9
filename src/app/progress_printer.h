// What --progress shows on standard error: a plain line per status, or one line redrawn in place on a terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/report.h"

namespace tessavon::setup {

// The terminal's line: percentage, bar, elapsed time, the time left when known, then the status, cut to fit
// `columns` - 1 characters so that the terminal never wraps it.
std::string progress_line(int progress, std::string_view status, std::chrono::seconds elapsed,
                          std::optional<std::chrono::seconds> left, int columns);

// The time left, judged from the pace of the movie stage (from 75% to 85%), which takes most of an
// installation's time; none before it has run a while and after it.
class TimeLeft {
public:
    void observe(int progress, std::chrono::seconds now);
    std::optional<std::chrono::seconds> estimate(std::chrono::seconds now) const;

private:
    std::optional<std::chrono::seconds> movie_start_;
    int start_progress_ = 0;
    int progress_ = 0;
};

class ProgressPrinter {
public:
    // `columns`: the width of the terminal that standard error is, or none for a pipe or a file.
    explicit ProgressPrinter(std::optional<int> columns);
    // Ends a drawn line, so that whatever follows (the failure's line) starts on a line of its own.
    ~ProgressPrinter();
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

    // Movie threads report too, so every line is written whole.
    void show(const std::u16string& text, int progress);

    // The callback for a `Report`; the printer must outlive it.
    StatusCallback callback();

private:
    std::chrono::seconds elapsed() const;
    void draw();  // with mutex_ held
    void tick(std::stop_token stop);

    const std::optional<int> columns_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::string status_;
    int progress_ = 0;
    TimeLeft left_;
    std::size_t drawn_ = 0;  // characters of the line on screen
    bool line_open_ = false;
    std::jthread ticker_;  // redraws the elapsed time while a movie runs without news
};

}  // namespace tessavon::setup
