/*
 * Clears the process's four locale variables on construction and sets up to two of them anew, then
 * gives each its earlier value, or its absence, back on destruction.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ov::kit::testing {

// Sets the locale variables for one test and puts them back afterwards.
class LocaleEnvironment {
public:
    LocaleEnvironment(const char* language, const char* lang) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied, as the pointer from getenv may not outlast the unsetenv below. An unset
            // variable is kept apart from an empty one.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        if (language) setenv("LANGUAGE", language, 1);
        if (lang) setenv("LANG", lang, 1);
    }
    ~LocaleEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

private:
    static constexpr const char* kNames[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace ov::kit::testing
