// Prints every field of every parameter set our encoders write at the
// settings our hosts use (sizes to 5K, both frame rates, every rate, a
// keyframe request and a change of rate in each clip), with the values each
// field takes: what the viewer's decoder holds a peer's parameter sets to.
// A set the decoder's reader refuses is printed with the field it stops at.
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kit/codec/nal_units.hpp"
#include "kit/codec/parameter_sets.hpp"
#include "tests/kit/support/host_encoder_settings.hpp"

using namespace ov::kit;

namespace {

const char* setName(VideoCodec codec, int rank) {
    if (codec == VideoCodec::h264) return rank == 7 ? "SPS" : "PPS";
    return rank == 32 ? "VPS" : rank == 33 ? "SPS" : "PPS";
}

// The values a field took, by set kind and field, in the order fields came.
struct Seen {
    std::vector<std::string> order;
    std::map<std::string, std::set<std::int64_t>> values;
};

void printSeen(const Seen& seen) {
    for (const std::string& field : seen.order) {
        const auto& values = seen.values.at(field);
        std::printf("  %-58s", field.c_str());
        if (values.size() <= 12) {
            for (const std::int64_t v : values) std::printf(" %lld", static_cast<long long>(v));
        } else {
            std::printf(" %lld..%lld (%zu values)", static_cast<long long>(*values.begin()),
                        static_cast<long long>(*values.rbegin()), values.size());
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Each size once and the extremes at every rate, unless asked for every combination.
    const bool every = argc > 1 && std::string(argv[1]) == "--every";
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        Seen seen;
        std::set<std::string> refusals;
        for (const EncoderSettings& settings : testing::hostEncoderSettings(codec, every)) {
            for (const SharedBytes& set : testing::parameterSetsWritten(settings)) {
                const ParameterSetReading reading = readParameterSet(codec, set.view());
                const std::string kind = setName(codec, parameterSetRank(codec, set.view()));
                for (const ParameterSetField& field : reading.fields) {
                    const std::string key = kind + " " + std::string(field.name);
                    if (!seen.values.contains(key)) seen.order.push_back(key);
                    seen.values[key].insert(field.value);
                }
                if (!reading.taken()) {
                    const std::string refusal = kind + " refused at " + std::string(reading.refusedAt) + " = " +
                                                std::to_string(reading.fields.empty() ? 0 : reading.fields.back().value);
                    if (refusals.insert(refusal).second) {
                        std::printf("%s %dx%d %lld fps %lld b/s: %s\n", std::string(rawValue(codec)).c_str(),
                                    settings.width, settings.height, static_cast<long long>(settings.fps),
                                    static_cast<long long>(settings.bitrate), refusal.c_str());
                    }
                }
            }
        }
        std::printf("%s: %zu kinds of refusal\n", std::string(rawValue(codec)).c_str(), refusals.size());
        printSeen(seen);
    }
    return 0;
}
