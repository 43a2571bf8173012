/*
 * Writes log lines through one spdlog logger with two sinks: standard error, and a hub that copies
 * each line into the buffers of the captures alive. The logger's level is info by default and
 * debug while a capture exists, and write renders a line only if that level admits it. The console
 * has its own info limit, so captures do not change what it shows.
 */
#include "proto/base/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace ov::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
    }
    return spdlog::level::err;
}

Level from_spdlog(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace:
        case spdlog::level::debug: return Level::debug;
        case spdlog::level::info: return Level::info;
        case spdlog::level::warn: return Level::warn;
        // Takes err and also critical, which the facade has no level for.
        default: return Level::error;
    }
}

// An empty value is quoted so that it shows as name="". The cast keeps bytes of 0x80 and above, as
// in UTF-8 text, from counting as control characters where char is signed.
bool needs_quotes(std::string_view value) {
    return value.empty() || std::any_of(value.begin(), value.end(), [](char c) {
               return c == ' ' || c == '"' || c == '=' || c == '\\' ||
                      static_cast<unsigned char>(c) < 0x20;
           });
}

// The value a"b becomes "a\"b", and a newline becomes a backslash and an n, so that a value cannot
// split the line in two.
void append_value(std::string& out, std::string_view value) {
    if (!needs_quotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
}

// Forwards every line to the captures alive at the time. Installed once, so
// adding or removing a capture never touches the logger's sink list.
class CaptureHub final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes the base sink's mutex, which spdlog also holds around sink_it_, so the list never
    // changes while a line is being handed out.
    void attach(std::vector<Line>* lines) {
        std::lock_guard lock(mutex_);
        targets_.push_back(lines);
    }
    void detach(std::vector<Line>* lines) {
        std::lock_guard lock(mutex_);
        targets_.erase(std::remove(targets_.begin(), targets_.end(), lines), targets_.end());
    }
    bool idle() {
        std::lock_guard lock(mutex_);
        return targets_.empty();
    }
    // Copied under the mutex because other threads may be appending to the buffer.
    std::vector<Line> copy_of(const std::vector<Line>* lines) {
        std::lock_guard lock(mutex_);
        return *lines;
    }

protected:
    // Runs with mutex_ already held by the base class, so it must not call the locking methods
    // above. The payload is the bare text, without the time and level of the console pattern.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        Line line{from_spdlog(msg.level), std::string(msg.payload.begin(), msg.payload.end())};
        for (std::vector<Line>* target : targets_) target->push_back(line);
    }
    void flush_() override {}

private:
    std::vector<std::vector<Line>*> targets_;
};

struct EngineLogger {
    std::shared_ptr<CaptureHub> hub = std::make_shared<CaptureHub>();
    std::shared_ptr<spdlog::logger> logger;

    EngineLogger() {
        auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        // Keeps debug lines off the console while a capture has lowered the logger's level.
        console->set_level(spdlog::level::info);
        logger = std::make_shared<spdlog::logger>("orvane", spdlog::sinks_init_list{console, hub});
        logger->set_level(spdlog::level::info);
        logger->set_pattern("%Y-%m-%dT%H:%M:%S.%e %^%l%$ orvane: %v");
    }
};

EngineLogger& engine_logger() {
    // Deliberately leaked, like the runtime: engine threads may still log
    // while the process exits, after static objects are destroyed.
    static EngineLogger* const instance = new EngineLogger();
    return *instance;
}

}  // namespace

// The message "started" with the fields port 80 and name "a b" gives: started port=80 name="a b".
std::string render(std::string_view message, std::initializer_list<Field> fields) {
    std::string out(message);
    for (const Field& field : fields) {
        out += ' ';
        out += field.name;
        out += '=';
        append_value(out, field.value);
    }
    return out;
}

void write(Level level, std::string_view message, std::initializer_list<Field> fields) {
    spdlog::logger& logger = *engine_logger().logger;
    const auto spd_level = to_spdlog(level);
    if (!logger.should_log(spd_level)) return;
    // Passed as an argument, not as the format, so braces in the text are printed as they are.
    logger.log(spd_level, "{}", render(message, fields));
}

Capture::Capture() : lines_(std::make_unique<std::vector<Line>>()) {
    EngineLogger& engine = engine_logger();
    engine.hub->attach(lines_.get());
    engine.logger->set_level(spdlog::level::debug);
}

Capture::~Capture() {
    EngineLogger& engine = engine_logger();
    // The hub holds a bare pointer to the buffer, so it must let go before the member is freed.
    engine.hub->detach(lines_.get());
    // With two captures alive, the first to go leaves the level at debug for the other.
    if (engine.hub->idle()) engine.logger->set_level(spdlog::level::info);
}

std::vector<Line> Capture::lines() const { return engine_logger().hub->copy_of(lines_.get()); }

bool Capture::contains(Level level, std::string_view message,
                       std::initializer_list<std::string_view> fragments) const {
    // Searches a snapshot, so no lock is held meanwhile. Fragments may occur in any order, and an
    // empty list leaves only level and prefix to match.
    const auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const Line& line) {
        if (line.level != level || !line.text.starts_with(message)) return false;
        return std::all_of(fragments.begin(), fragments.end(), [&](std::string_view fragment) {
            return line.text.find(fragment) != std::string::npos;
        });
    });
}

}  // namespace ov::log
