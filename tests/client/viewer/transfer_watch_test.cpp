/*
 * Feeds the watches made-up times and counters to check when a host that owes an answer is given
 * up on, so that a minute of waiting takes no real time. The ping log, byte counters and reader
 * state are shared by pointer: a test changes them, then asks overdue() or stalled() about a given
 * second. Table cases play their moments in order against one watch, because what it saw earlier
 * decides its later answers. The answer watch comes first, judged by echoes and then by
 * acknowledged bytes; the upload watch adds the writer's lane and the host's saving.
 */
#include "client/viewer/transfer_watch.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ov::client::viewer::transfer_watch {
namespace {

using namespace std::chrono_literals;

// Reaching the limit already counts as overdue: with an echo at 5 the answer is no at 19 and yes
// at 20.
constexpr auto limit = 15s;
// Read once, so that times built by separate calls to at() differ by exact whole seconds.
const Clock::time_point start = Clock::now();

Clock::time_point at(int seconds) {
    return start + std::chrono::seconds(seconds);
}

// A ping written `written` seconds in, echoed `echoed` seconds in if at all.
struct Ping {
    int written;
    // Empty for a ping the host leaves unanswered.
    std::optional<int> echoed;
};

// Each ping carries the second it was written in as its time.
void log_pings(PingLog& log, const std::vector<Ping>& pings) {
    for (const Ping& ping : pings) {
        // The time is only the key that pairs an echo with its ping. Negative seconds, which the
        // full-log test uses, wrap to large values that are still distinct.
        const auto time_us = static_cast<std::uint64_t>(ping.written);
        log.written(time_us, 0, at(ping.written));
        if (ping.echoed) log.echoed(time_us, at(*ping.echoed));
    }
}

// With neither transport nor reader state given, only echoes can start the count. A ping written
// in the same second as the step counts as later: written at 3 and echoed at 4, it makes the
// answer overdue at 19. A second echo does not move the start, so echoes at 5 and 7 still give 20.
TEST(TransferWatch, TheHostOwesAnAnswerFromTheEchoOfAPingWrittenAfterTheLastStep) {
    struct Case {
        const char* what;
        std::vector<Ping> pings;
        int last_step;
        int now;
        bool overdue;
    };
    const Case cases[] = {
        {"pings before the step only", {{1, 2}}, 3, 60, false},
        {"a later ping not yet echoed", {{1, 2}, {4, std::nullopt}}, 3, 60, false},
        {"the echo of a later ping, short of the limit", {{4, 5}}, 3, 19, false},
        {"the echo of a later ping, at the limit", {{4, 5}}, 3, 20, true},
        {"from the first such echo", {{4, 5}, {6, 7}}, 3, 20, true},
        {"a ping written with the step", {{3, 4}}, 3, 19, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto log = std::make_shared<PingLog>();
        log_pings(*log, c.pings);
        AnswerWatch watch(log, nullptr, nullptr, limit, at(c.last_step));
        EXPECT_EQ(watch.overdue(at(c.now)), c.overdue);
    }
}

// What the viewer's reader sees of the host in a second.
enum class Host {
    sends_messages,  // whole messages come
    mid_message,     // bytes of one message arrive, and it is not whole yet
    silent,          // nothing arrives while the reader waits
    reader_busy,     // the reader hands on what it took, reading nothing
};

// An answer owed over a transport, looked at each second.
struct Owing {
    Owing() { watch.stepped(at(0)); }

    // Only growth in arrived, took() and reading() tell the cases apart. took() marks a message as
    // whole, and reading() after it puts the reader back to waiting; bytes without took() are a
    // message still under way.
    void second(Host host) {
        switch (host) {
            case Host::sends_messages:
                arrivals->arrived += 1000;
                reads->took();
                reads->reading();
                break;
            case Host::mid_message:
                arrivals->arrived += 1000;
                reads->reading();
                break;
            case Host::silent:
                reads->reading();
                break;
            case Host::reader_busy:
                // Nothing is touched, so the reader stays in whatever state the last moment left
                // it.
                break;
        }
    }

    // A ping written `written` seconds in, its bytes ending at `end`.
    void ping(int written, std::uint64_t end) {
        // The written second doubles as the key, as in log_pings, so a case can echo this ping
        // later with the same number.
        pings->written(static_cast<std::uint64_t>(written), end, at(written));
    }

    // The order of these members matters: reads is built from arrivals, and watch from pings,
    // transport and reads, and members are initialised in the order they are declared.
    std::shared_ptr<PingLog> pings = std::make_shared<PingLog>();
    std::shared_ptr<proto::SendProgress> transport = std::make_shared<proto::SendProgress>();
    std::shared_ptr<proto::RecvProgress> arrivals = std::make_shared<proto::RecvProgress>();
    std::shared_ptr<HostReads> reads = std::make_shared<HostReads>(arrivals);
    AnswerWatch watch{pings, transport, reads, limit, at(0)};
};

TEST(TransferWatch, WithoutAnEchoTheHostOwesFromItsTransportsAcknowledgementOfAPingAfterTheStep) {
    // What happens `at` seconds in, before the watch is asked; each second
    // before it the host does what the case's `each_second` says.
    struct Moment {
        int at;
        std::function<void(Owing&)> happens;
        bool overdue;
    };
    struct Case {
        const char* what;
        Host each_second;
        std::vector<Moment> moments;
    };
    auto nothing = [](Owing&) {};
    // The viewer writes a ping after the step, whose bytes end at 100.
    auto ping = [](Owing& o) { o.ping(1, 100); };
    // Sets the running total and adds nothing to it. It is measured against the place where a
    // ping's bytes end, so 99 leaves a ping ending at 100 unacknowledged.
    auto acked = [](std::uint64_t bytes) { return [bytes](Owing& o) { o.transport->acked = bytes; }; };
    // took() without a following reading(): the reader holds a whole message and has not come back
    // for more.
    auto busy_from_now = [](Owing& o) {
        o.arrivals->arrived += 1000;
        o.reads->took();
    };
    // Where the count runs, it starts at the acknowledgement: 100 reached at second 2 gives 14 s
    // at 16 and the full 15 s at 17. An echo at 5 moves the start, so the end is 20. A step at 10
    // discards the earlier ping, and the next one, acknowledged at 12, gives 27.
    const Case cases[] = {
        {"a ping the transport has not acknowledged",
         Host::sends_messages,
         {{1, ping, false}, {2, acked(99), false}, {60, nothing, false}}},
        {"whole messages of other kinds come",
         Host::sends_messages,
         {{1, ping, false}, {2, acked(100), false}, {16, nothing, false}, {17, nothing, true}}},
        {"nothing arrives",
         Host::silent,
         {{1, ping, false}, {2, acked(100), false}, {16, nothing, false}, {17, nothing, true}}},
        {"a message still arriving, which may be the answer or come before it",
         Host::mid_message,
         {{1, ping, false}, {2, acked(100), false}, {60, nothing, false}}},
        {"the reader handing on a message, reading nothing after it",
         Host::reader_busy,
         {{1, ping, false}, {2, acked(100), false}, {3, busy_from_now, false}, {60, nothing, false}}},
        {"an echo: from the echo on",
         Host::sends_messages,
         {{1, ping, false},
          {2, acked(100), false},
          {5, [](Owing& o) { o.pings->echoed(1, at(5)); }, false},
          {19, nothing, false},
          {20, nothing, true}}},
        {"a new step starts over",
         Host::sends_messages,
         {{1, ping, false},
          {2, acked(100), false},
          {10, [](Owing& o) { o.watch.stepped(at(10)); }, false},
          {11, [](Owing& o) { o.ping(11, 200); }, false},
          {12, acked(200), false},
          {26, nothing, false},
          {27, nothing, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Owing owing;
        int second = 0;
        for (const Moment& moment : c.moments) {
            SCOPED_TRACE(moment.at);
            for (; second < moment.at; ++second) {
                owing.second(c.each_second);
                // The seconds in between are asked about too, so that the watch sees the host's
                // state as it goes. The moment's own second is left out, since its event must
                // happen before the question: from moment 2 to 16 this asks about 3 to 15.
                if (second + 1 < moment.at) (void)owing.watch.overdue(at(second + 1));
            }
            moment.happens(owing);
            EXPECT_EQ(owing.watch.overdue(at(moment.at)), moment.overdue);
        }
    }
}

TEST(TransferWatch, AMessageStillArrivingHoldsTheCountThatWholeMessagesResume) {
    Owing owing;
    owing.ping(1, 100);
    owing.transport->acked = 100;
    // This first look after the acknowledgement starts the count at second 2.
    ASSERT_FALSE(owing.watch.overdue(at(2)));
    // 5 s counted, then a 30 s message, then whole messages again.
    int second = 2;
    // Stops at the first overdue second, so a true result means that none of the seconds played
    // was overdue. The second carries on from one run to the next.
    auto run = [&](Host host, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            owing.second(host);
            ++second;
            if (owing.watch.overdue(at(second))) return false;
        }
        return true;
    };
    EXPECT_TRUE(run(Host::sends_messages, 5));
    EXPECT_TRUE(run(Host::mid_message, 30)) << "overdue while a message was still arriving";
    EXPECT_TRUE(run(Host::sends_messages, 9));
    // The long message pauses the count without resetting it: 5 s and 9 s make 14, and this second
    // is the fifteenth, although 45 s have passed since second 2.
    EXPECT_FALSE(run(Host::sends_messages, 1)) << "not overdue after 15 s counted";
}

// An upload's watch over a stream with or without a transport.
struct Upload {
    // Without a transport progress is null, and the lane then has only the starts and ends of
    // writes to go by. pings has its own initialiser and is declared before watch, so it exists
    // when watch takes it.
    explicit Upload(bool with_transport)
        : progress(with_transport ? std::make_shared<proto::SendProgress>() : nullptr),
          lane(std::make_shared<LaneWrites>(progress)),
          watch(pings, lane, nullptr, limit, at(0)) {}

    // The writer writes one message of `bytes` at `when`.
    void write(std::uint64_t bytes, int when) {
        // A message goes through queued, started and finished in this order. Cases that stop
        // partway stand for one waiting for the writer, or for a write that does not end.
        lane->queued();
        lane->started();
        if (progress) progress->written += bytes;
        lane->finished(at(when));
    }

    std::shared_ptr<proto::SendProgress> progress;
    std::shared_ptr<LaneWrites> lane;
    std::shared_ptr<PingLog> pings = std::make_shared<PingLog>();
    UploadWatch watch;
};

TEST(TransferWatch, AnUploadIsJudgedByItsOwnBytesThenByTheHostsAnswers) {
    // What happens, `at` seconds in, before the watch is asked.
    struct Moment {
        int at;
        std::function<void(Upload&)> happens;
        bool stalled;
    };
    struct Case {
        const char* what;
        bool transport;
        std::vector<Moment> moments;
    };
    auto nothing = [](Upload&) {};
    // Only for cases with a transport, as progress is null in the others.
    auto acked = [](std::uint64_t bytes) { return [bytes](Upload& u) { u.progress->acked = bytes; }; };
    // Write and echo are logged together with the times given, whatever the moment. The ping
    // logged at moment 61 is stamped as echoed at 62, so its limit falls at 77.
    auto echoed_ping = [](int written, int echoed) {
        return [written, echoed](Upload& u) { log_pings(*u.pings, {{written, echoed}}); };
    };
    auto unechoed_ping = [](int written) {
        return [written](Upload& u) { log_pings(*u.pings, {{written, std::nullopt}}); };
    };
    // Answers a ping that an earlier moment has already logged, without writing it a second time.
    auto echo = [](int written, int echoed) {
        return [written, echoed](Upload& u) {
            u.pings->echoed(static_cast<std::uint64_t>(written), at(echoed));
        };
    };
    // Once saving() is called, an echo clears the host instead of starting the count. The ping of
    // second 2 echoed at 17 lets the upload wait on, even at 60; left unanswered, it ends the wait
    // at 17.
    auto last_message = [](Upload& u) {
        u.write(1000, 0);
        u.watch.saving(at(0));
    };
    // Undelivered bytes are judged first, and each advance restarts their count: the last one at
    // 28 gives 43. Once all are delivered, the count needs an echo of a later ping, and answered()
    // drops it: the echo at 3 would have ended the wait at 18, yet 20 still passes, and the echo
    // at 21 leads to 36.
    const Case cases[] = {
        {"saved for longer than the limit, the host's session answering",
         true,
         {{0, last_message, false},
          {1, acked(1000), false},
          {2, unechoed_ping(2), false},
          {16, nothing, false},
          {17, echo(2, 17), false},
          {18, unechoed_ping(18), false},
          {32, echo(18, 32), false},
          {60, nothing, false}}},
        {"saved while the host's session answers nothing",
         true,
         {{0, last_message, false},
          {1, acked(1000), false},
          {2, unechoed_ping(2), false},
          {16, nothing, false},
          {17, nothing, true}}},
        {"the last message not yet delivered",
         true,
         {{0, last_message, false}, {14, nothing, false}, {15, nothing, true}}},
        {"bytes the transport keeps delivering",
         true,
         {{0, [](Upload& u) { u.write(1000, 0); }, false},
          {5, acked(100), false},
          {14, acked(500), false},
          {28, acked(900), false},
          {42, nothing, false},
          {43, nothing, true}}},
        {"bytes the transport delivers nothing of",
         true,
         {{0, [](Upload& u) { u.write(1000, 0); }, false}, {14, nothing, false}, {15, nothing, true}}},
        {"all delivered, the host not yet past the upload",
         true,
         {{0, [](Upload& u) { u.write(1000, 0); }, false},
          {1, acked(1000), false},
          {60, nothing, false},
          {61, echoed_ping(61, 62), false},
          {76, nothing, false},
          {77, nothing, true}}},
        {"an answer restarts the count",
         true,
         {{0, [](Upload& u) { u.write(1000, 0); }, false},
          {1, acked(1000), false},
          {3, echoed_ping(2, 3), false},
          {10, [](Upload& u) { u.watch.answered(at(10)); }, false},
          {20, nothing, false},
          {21, echoed_ping(11, 21), false},
          {35, nothing, false},
          {36, nothing, true}}},
        {"the next message waiting for the writer",
         true,
         {{0, [](Upload& u) { u.write(1000, 0); }, false},
          {1,
           [](Upload& u) {
               u.progress->acked = 1000;
               // Queued but not started, the message is held up on the viewer's side, so the echo
               // at 3 does not lead to a stall at 18.
               u.lane->queued();
           },
           false},
          {3, echoed_ping(2, 3), false},
          {60, nothing, false}}},
        {"a write that never ends, without a transport",
         false,
         {{0,
           [](Upload& u) {
               u.lane->queued();
               u.lane->started();
           },
           false},
          {14, nothing, false},
          {15, nothing, true}}},
        {"written whole, without a transport",
         false,
         {{0, [](Upload& u) { u.write(1000, 0); }, false},
          {60, nothing, false},
          {61, echoed_ping(61, 61), false},
          {76, nothing, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Upload upload(c.transport);
        for (const Moment& moment : c.moments) {
            SCOPED_TRACE(moment.at);
            moment.happens(upload);
            // Unlike the answer watch's table, no seconds are played in between: the watch has to
            // judge from the recorded times and from what it saw at earlier moments.
            EXPECT_EQ(upload.watch.stalled(at(moment.at)), moment.stalled);
        }
    }
}

// The first ping after the save is written at 1, so the wait ends at 16. The unanswered pings from
// before the save must not bring that forward, nor may the steady flow of new ones put it off.
TEST(TransferWatch, ASaveIsGivenUpOnAHostThatHasAnsweredNoPingForLongerThanItsLogKeeps) {
    Upload upload(true);
    // A full log of pings the host never answered, the oldest dropped at each new one.
    for (int second = -static_cast<int>(PingLog::capacity); second < 0; ++second)
        log_pings(*upload.pings, {{second, std::nullopt}});
    upload.write(1000, 0);
    upload.watch.saving(at(0));
    // With everything delivered, the rule for undelivered bytes, which would end the wait at 15,
    // no longer applies.
    upload.progress->acked = 1000;
    for (int second = 1; second <= 15; ++second) {
        log_pings(*upload.pings, {{second, std::nullopt}});
        EXPECT_FALSE(upload.watch.stalled(at(second))) << second;
    }
    log_pings(*upload.pings, {{16, std::nullopt}});
    EXPECT_TRUE(upload.watch.stalled(at(16))) << "waited on while the host answered nothing";
}

}  // namespace
}  // namespace ov::client::viewer::transfer_watch
