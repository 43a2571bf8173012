#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The engine's logging facade: one line per event, a fixed message and named
// fields rendered as `message name=value name="value with spaces"`.
namespace ov::log {

enum class Level { debug, info, warn, error };

struct Field {
    std::string_view name;
    std::string value;
};

void write(Level level, std::string_view message, std::initializer_list<Field> fields = {});

inline void debug(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::debug, message, fields);
}
inline void info(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::info, message, fields);
}
inline void warn(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::warn, message, fields);
}
inline void error(std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::error, message, fields);
}

// Renders one line as the facade writes it.
std::string render(std::string_view message, std::initializer_list<Field> fields);

struct Line {
    Level level;
    std::string text;
};

// Records every line written while it lives (all levels, debug included),
// for tests that check what the engine logs.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Line> lines() const;

    // True when a line at `level` starts with `message` and contains every
    // given fragment.
    bool contains(Level level, std::string_view message,
                  std::initializer_list<std::string_view> fragments = {}) const;

private:
    std::unique_ptr<std::vector<Line>> lines_;
};

}  // namespace ov::log
