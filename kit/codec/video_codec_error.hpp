#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ov::kit {

// The error of the video encoder and decoder. Its text is the Spanish text
// shown to users; a status is the code the video library returned.
class VideoCodecError : public std::runtime_error {
public:
    enum class Kind { sessionCreation, encode, formatDescription, decode, waitingForKeyframe };

    static VideoCodecError sessionCreation(std::int32_t status) { return {Kind::sessionCreation, status}; }
    static VideoCodecError encode(std::int32_t status) { return {Kind::encode, status}; }
    static VideoCodecError formatDescription(std::int32_t status) {
        return {Kind::formatDescription, status};
    }
    static VideoCodecError decode(std::int32_t status) { return {Kind::decode, status}; }
    static VideoCodecError waitingForKeyframe() { return {Kind::waitingForKeyframe, 0}; }

    Kind kind() const { return kind_; }
    std::int32_t status() const { return status_; }
    // The text shown to users, such as "Error al codificar (-22)".
    const std::string& description() const { return description_; }

private:
    VideoCodecError(Kind kind, std::int32_t status);

    Kind kind_;
    std::int32_t status_;
    std::string description_;
};

}  // namespace ov::kit
