#include "kit/codec/picture_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include "kit/codec/frame_unpacking.hpp"
#include "kit/codec/nal_units.hpp"
#include "tests/kit/support/encoded_clip.hpp"
#include "tests/support/heap_in_use.hpp"
#include "tests/kit/support/quiet_libav.hpp"

namespace ov::kit {
namespace {

using ov::testing::heap_in_use;

// libavcodec's H.264 decoder taking its pictures through `memory`, or its own allocator without one.
class Session {
public:
    explicit Session(PictureMemory* memory)
        : context_(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264))) {
        if (memory != nullptr) memory->attach(*context_);
        context_->thread_count = 1;
        EXPECT_EQ(avcodec_open2(context_.get(), nullptr, nullptr), 0);
    }

    // Decodes one frame; its picture, if any, is kept while `keep` is set.
    int decode(const EncodedFrame& frame, bool keep) {
        const std::vector<SharedBytes> noSets;
        const av::Packet packet = unpackFrame(frame.isKeyframe ? frame.parameterSets : noSets,
                                              lengthPrefixedUnits(frame.data.view()));
        int status = avcodec_send_packet(context_.get(), packet.get());
        while (status >= 0) {
            av::Frame picture(av_frame_alloc());
            status = avcodec_receive_frame(context_.get(), picture.get());
            if (status >= 0 && keep) kept_.push_back(std::move(picture));
        }
        return status == AVERROR(EAGAIN) ? 0 : status;
    }

    void letGo() { kept_.clear(); }
    void keepOnlyNewest() { kept_.erase(kept_.begin(), kept_.end() - 1); }
    void close() {
        kept_.clear();
        context_.reset();
    }

private:
    av::CodecContext context_;
    std::vector<av::Frame> kept_;
};

TEST(PictureMemory, CountsEachPictureUntilItsLastHolderLetsGo) {
    const auto clip = testing::encodeClip(VideoCodec::h264, 640, 360, 24);
    const auto memory =
        PictureMemory::create({.maxSide = 16384, .budget = 4 * PictureMemory::pictureBytes(640, 368)});
    Session session(memory.get());
    ASSERT_EQ(session.decode(clip[0].encoded, true), 0);
    // One picture, held by us and as the decoder's reference, counted once and never more than estimated.
    EXPECT_GT(memory->inUse(), 0u);
    EXPECT_LE(memory->inUse(), PictureMemory::pictureBytes(640, 368));
    // Pictures given back are counted no more: far more frames than the budget holds decode.
    for (std::size_t i = 1; i < clip.size(); ++i) ASSERT_EQ(session.decode(clip[i].encoded, false), 0) << i;
    EXPECT_GT(memory->inUse(), 0u) << "our first picture";
    session.close();
    EXPECT_EQ(memory->inUse(), 0u);
}

TEST(PictureMemory, RefusesAPictureBeyondTheBudgetBeforeTakingItsMemory) {
    const auto clip = testing::encodeClip(VideoCodec::h264, 640, 360, 8);
    const std::uint64_t budget = 3 * PictureMemory::pictureBytes(640, 368);
    const auto memory = PictureMemory::create({.maxSide = 16384, .budget = budget});
    Session session(memory.get());
    int status = 0;
    std::size_t decoded = 0;
    for (; decoded < clip.size() && status == 0; ++decoded) {
        status = session.decode(clip[decoded].encoded, true);
        EXPECT_LE(memory->inUse(), budget);
    }
    EXPECT_LT(status, 0);
    EXPECT_EQ(decoded, 4u) << "three pictures held, the fourth refused";
    session.letGo();
    EXPECT_EQ(session.decode(clip[0].encoded, false), 0)
        << "a keyframe decodes again once pictures are let go";

    const auto narrow = PictureMemory::create({.maxSide = 512, .budget = budget});
    Session tooWide(narrow.get());
    EXPECT_LT(tooWide.decode(clip[0].encoded, false), 0) << "640 samples wide, beyond the side bound";
    EXPECT_EQ(narrow->inUse(), 0u);
}

// Pictures held when the coded size changes, let go afterwards: their
// memory is counted until it is freed, so the count stays within what the
// process really holds beyond the decoder's other state, and after the
// session closes nothing is left uncounted.
TEST(PictureMemory, CountsPicturesOfAnOldSizeUntilTheirMemoryIsFreed) {
    const auto big = testing::encodeClip(VideoCodec::h264, 1920, 1080, 8);
    const auto small = testing::encodeClip(VideoCodec::h264, 640, 360, 4);
    const std::uint64_t budget = std::uint64_t{96} << 20;
    const std::uint64_t picture = PictureMemory::pictureBytes(1920, 1088);
    // libavcodec's own state beside its pictures (tables, contexts, the
    // small pictures' motion data): far less than the 7 pictures let go.
    const std::uint64_t otherState = 3 * picture;
    const auto memory = PictureMemory::create({.maxSide = 16384, .budget = budget});
    const std::uint64_t before = heap_in_use();
    const auto expectCounted = [&](const char* when) {
        const std::uint64_t held = heap_in_use() - std::min(heap_in_use(), before);
        EXPECT_LE(held, memory->inUse() + otherState) << when;
    };
    Session session(memory.get());
    for (const auto& frame : big) ASSERT_EQ(session.decode(frame.encoded, true), 0);
    expectCounted("eight 1080p pictures held");
    ASSERT_EQ(session.decode(small[0].encoded, false), 0);
    session.keepOnlyNewest();
    expectCounted("the size changed, one 1080p picture held");
    for (std::size_t i = 1; i < small.size(); ++i) ASSERT_EQ(session.decode(small[i].encoded, false), 0);
    expectCounted("decoding on at the new size");
    session.close();
    EXPECT_EQ(memory->inUse(), 0u);
}

// Pictures asked for as a decoding session asks: through the lending
// callback `memory` gives libavcodec's H.264 decoder, by picture size.
class Lender {
public:
    explicit Lender(PictureMemory& memory)
        : context_(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264))) {
        context_->pix_fmt = AV_PIX_FMT_YUV420P;
        memory.attach(*context_);
    }

    av::Frame lend(int width, int height) {
        av::Frame picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = width;
        picture->height = height;
        EXPECT_EQ(context_->get_buffer2(context_.get(), picture.get(), 0), 0) << width << " x " << height;
        return picture;
    }

private:
    av::CodecContext context_;
};

// Heap the pictures' frames and records take beside their blocks.
constexpr std::uint64_t kPictureRecords = 64 << 10;

// Blocks given back while other pictures are out serve the next pictures of
// their size, and are counted, as the memory they are, while they wait.
TEST(PictureMemory, KeepsBlocksGivenBackForTheNextPicturesAndCountsThem) {
    const auto memory = PictureMemory::create({.maxSide = 16384, .budget = std::uint64_t{64} << 20});
    Lender session(*memory);
    const std::uint64_t before = heap_in_use();
    std::vector<av::Frame> out;
    for (int i = 0; i < 4; ++i) out.push_back(session.lend(1920, 1080));
    const std::uint64_t block = memory->inUse() / 4;
    std::vector<std::uint8_t*> givenBack;
    for (int i = 0; i < 3; ++i) {
        givenBack.push_back(out.back()->data[0]);
        out.pop_back();
    }
    EXPECT_EQ(memory->inUse(), 3 * block) << "one picture out, two blocks of the three given back kept";
    EXPECT_LE(heap_in_use() - before, memory->inUse() + kPictureRecords) << "the blocks kept are counted";

    for (int i = 0; i < 2; ++i) {
        out.push_back(session.lend(1920, 1080));
        EXPECT_NE(std::find(givenBack.begin(), givenBack.end(), out.back()->data[0]), givenBack.end()) << i;
        EXPECT_EQ(memory->inUse(), 3 * block) << i;
    }
    out.push_back(session.lend(1920, 1080));
    EXPECT_EQ(memory->inUse(), 4 * block) << "none kept: a block of its own";
    out.clear();
    EXPECT_EQ(memory->inUse(), 0u);
}

// Blocks kept for pictures of one size are freed once pictures of another
// size are asked for, a block of the old size given back afterwards is not
// kept, and nothing is kept once no picture is out.
TEST(PictureMemory, FreesTheBlocksItKeepsWhenThePictureSizeChangesOrNoPictureIsOut) {
    const auto memory = PictureMemory::create({.maxSide = 16384, .budget = std::uint64_t{64} << 20});
    Lender session(*memory);
    const std::uint64_t before = heap_in_use();
    std::vector<av::Frame> small;
    for (int i = 0; i < 3; ++i) small.push_back(session.lend(640, 360));
    const std::uint64_t smallBlock = memory->inUse() / 3;
    small.resize(1);
    EXPECT_EQ(memory->inUse(), 3 * smallBlock) << "two blocks kept";
    const std::uint64_t heldWithKept = heap_in_use();

    std::vector<av::Frame> big;
    big.push_back(session.lend(1920, 1080));
    const std::uint64_t bigBlock = memory->inUse() - smallBlock;
    EXPECT_GT(bigBlock, 4 * smallBlock);
    EXPECT_LE(heap_in_use() + 2 * smallBlock, heldWithKept + bigBlock + kPictureRecords)
        << "the two small blocks kept are freed";

    small.clear();
    EXPECT_EQ(memory->inUse(), bigBlock) << "a small block given back now is freed";
    big.push_back(session.lend(1920, 1080));
    EXPECT_EQ(memory->inUse(), 2 * bigBlock) << "a block of the new size";
    // A decoder writes the whole picture.
    std::memset(big.back()->data[0], 0x80, static_cast<std::size_t>(big.back()->linesize[0]) * 1080);

    big.clear();
    EXPECT_EQ(memory->inUse(), 0u);
    EXPECT_LE(heap_in_use(), before + kPictureRecords) << "no block kept once no picture is out";
}

// A keyframe of libx264 in `format`, 64 × 64.
EncodedFrame x264Keyframe(AVPixelFormat format) {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    av::CodecContext encoder(avcodec_alloc_context3(x264));
    encoder->width = 64;
    encoder->height = 64;
    encoder->pix_fmt = format;
    encoder->time_base = {1, 30};
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    EXPECT_EQ(avcodec_open2(encoder.get(), x264, nullptr), 0);
    av::Frame picture(av_frame_alloc());
    picture->width = 64;
    picture->height = 64;
    picture->format = format;
    EXPECT_EQ(av_frame_get_buffer(picture.get(), 0), 0);
    const int chromaRows = 64 >> av_pix_fmt_desc_get(format)->log2_chroma_h;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 64 : chromaRows;
        std::memset(picture->data[plane], 0, static_cast<std::size_t>(picture->linesize[plane] * rows));
    }
    EXPECT_EQ(avcodec_send_frame(encoder.get(), picture.get()), 0);
    EXPECT_EQ(avcodec_send_frame(encoder.get(), nullptr), 0);
    av::Packet packet(av_packet_alloc());
    EXPECT_EQ(avcodec_receive_packet(encoder.get(), packet.get()), 0);
    // The stream header and the picture, split into the frame form's sets and length-prefixed units.
    std::vector<std::uint8_t> stream(encoder->extradata, encoder->extradata + encoder->extradata_size);
    stream.insert(stream.end(), packet->data, packet->data + packet->size);
    AccessUnit unit = toAccessUnit(VideoCodec::h264, stream);
    EncodedFrame frame;
    frame.codec = VideoCodec::h264;
    frame.isKeyframe = true;
    frame.parameterSets = std::move(unit.parameterSets);
    frame.data = std::move(unit.data);
    return frame;
}

// Whatever a sequence set says, libavcodec's own choice of pixel format is
// checked: only 4:2:0 at 8 bits is taken.
TEST(PictureMemory, RefusesEveryPixelFormatButThe420At8BitsTheKitShows) {
    const auto memory = PictureMemory::create({.maxSide = 16384, .budget = std::uint64_t{64} << 20});
    struct Case {
        AVPixelFormat format;
        bool taken;
    };
    for (const Case c : {Case{AV_PIX_FMT_YUV420P, true}, Case{AV_PIX_FMT_YUV444P, false},
                         Case{AV_PIX_FMT_YUV422P, false}, Case{AV_PIX_FMT_YUV420P10, false}}) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.format));
        const EncodedFrame key = x264Keyframe(c.format);
        Session own(nullptr);
        EXPECT_EQ(own.decode(key, false), 0) << "libavcodec decodes it on its own";
        Session counted(memory.get());
        EXPECT_EQ(counted.decode(key, false) == 0, c.taken);
        counted.close();
        EXPECT_EQ(memory->inUse(), 0u);
    }
}

}  // namespace
}  // namespace ov::kit
