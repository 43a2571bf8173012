// Prints every field of every parameter set and slice header our encoders
// write at the settings our hosts use (sizes to 5K, both frame rates, every
// rate, a keyframe request and a change of rate in each clip), with the
// values each field takes, and the slices a picture has: what the viewer's
// decoder holds a peer's parameter sets and slices to. A set or slice the
// decoder's reader refuses is printed with the field it stops at, and a
// frame whose slices are not laid out as it takes them with its settings.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"
#include "kit/codec/parameter_sets.hpp"
#include "kit/codec/slice_headers.hpp"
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

void note(Seen& seen, const std::string& key, std::int64_t value) {
    if (!seen.values.contains(key)) seen.order.push_back(key);
    seen.values[key].insert(value);
}

void record(Seen& seen, const std::string& kind, const ParameterSetReading& reading) {
    for (const ParameterSetField& field : reading.fields)
        note(seen, kind + " " + std::string(field.name), field.value);
}

std::string refusalOf(const std::string& kind, const ParameterSetReading& reading) {
    return kind + " refused at " + std::string(reading.refusedAt) + " = " +
           std::to_string(reading.fields.empty() ? 0 : reading.fields.back().value);
}

void printSettings(const EncoderSettings& settings, const std::string& what) {
    std::printf("%s %dx%d %lld fps %lld b/s: %s\n", std::string(rawValue(settings.codec)).c_str(),
                settings.width, settings.height, static_cast<long long>(settings.fps),
                static_cast<long long>(settings.bitrate), what.c_str());
}

// What every frame of a clip holds: its sets, and its slices read under the
// sets of the last keyframe.
struct Measure {
    Seen sets;
    Seen slices;
    std::set<std::string> refusals;

    void refuse(const EncoderSettings& settings, const std::string& refusal) {
        if (refusals.insert(refusal).second) printSettings(settings, refusal);
    }

    void add(const EncoderSettings& settings, const std::vector<EncodedFrame>& clip) {
        const VideoCodec codec = settings.codec;
        std::optional<SliceLayout> layout;
        for (const EncodedFrame& frame : clip) {
            for (const SharedBytes& set : frame.parameterSets) {
                const ParameterSetReading reading = readParameterSet(codec, set.view());
                const std::string kind = setName(codec, parameterSetRank(codec, set.view()));
                record(sets, kind, reading);
                if (!reading.taken()) refuse(settings, refusalOf(kind, reading));
            }
            if (frame.isKeyframe) layout = sliceLayoutOf(codec, frame.parameterSets);
            if (!layout) continue;
            const auto units = lengthPrefixedUnits(frame.data.view(), 64);
            std::string starts;
            int count = 0;
            for (const auto unit : units) {
                if (!isSlice(codec, unit)) continue;
                ++count;
                const ParameterSetReading reading = readSliceHeader(*layout, unit);
                record(slices, "slice", reading);
                const auto start =
                    std::find_if(reading.fields.begin(), reading.fields.end(),
                                 [](const auto& field) { return field.name == "first_mb_in_slice"; });
                starts += " " + std::to_string(start == reading.fields.end() ? 0 : start->value);
                if (!reading.taken()) refuse(settings, refusalOf("slice", reading));
            }
            note(slices, "picture slices", count);
            if (!slicesFitLayout(*layout, units)) refuse(settings, "slices not laid out as taken");
            if (frame.isKeyframe) {
                printSettings(settings, std::to_string(layout->blockColumns) + " x " +
                                            std::to_string(layout->blockRows) + " blocks, slices start at" +
                                            starts);
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Each size once and the extremes at every rate, unless asked for every combination.
    const bool every = argc > 1 && std::string(argv[1]) == "--every";
    for (const VideoCodec codec : {VideoCodec::h264, VideoCodec::hevc}) {
        Measure measure;
        for (const EncoderSettings& settings : testing::hostEncoderSettings(codec, every)) {
            measure.add(settings, testing::framesWritten(settings));
        }
        std::printf("%s: %zu kinds of refusal\n", std::string(rawValue(codec)).c_str(),
                    measure.refusals.size());
        printSeen(measure.sets);
        printSeen(measure.slices);
    }
    return 0;
}
