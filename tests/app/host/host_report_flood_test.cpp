// What a viewer may send at any rate, played into the bridge faster than the
// main thread applies it: only the newest report of each kind waits.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include <algorithm>
#include <vector>

#include "kit/clipboard/clipboard_sync.hpp"
#include "tests/app/host/host_rig.hpp"
#include "tests/support/heap_in_use.hpp"

namespace ov::app::testing {
namespace {

class HostReportFlood : public ::testing::Test {
protected:
    void SetUp() override {
        rig.host().start(local.client(), identity);
        ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
    }

    // A viewer's session begins; its capture takes the heap of its own pictures.
    void connect() {
        rig.engine().onViewerConnected("s1", true, "123 456", {bindings::VideoCodec::h264});
        HostRig::deliver();
        ASSERT_TRUE(rig.host().state().isSharing());
    }

    // The heap the main thread's waiting work grew by while `flood` ran.
    static std::size_t heapGrowthOf(const std::function<void()>& flood) {
        const std::size_t before = ov::testing::heap_in_use();
        flood();
        const std::size_t after = ov::testing::heap_in_use();
        return after - std::min(before, after);
    }

    LocalServices local;
    HostRig rig{true};
    services::DeviceIdentity identity = local.registerDevice(QStringLiteral("Mac de Ana"));
};

TEST_F(HostReportFlood, OnlyTheNewestClipboardTextWaitsAndNoneOverTheLimit) {
    constexpr auto limit = std::size_t(kit::ClipboardSync::maxBytes);
    const struct {
        const char* name;
        std::size_t size;
        std::size_t heapBound;
        bool applied;
    } cases[] = {
        // One text waits; forty would take 40 MB.
        {"at the limit", limit, 3 * limit, true},
        // None waits.
        {"one byte over it", limit + 1, limit / 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
        const std::size_t growth = heapGrowthOf([&] {
            for (int text = 0; text < 40; ++text)
                rig.engine().onClipboard(std::string(c.size, char('A' + text)));
        });
        EXPECT_LT(growth, c.heapBound) << growth;
        HostRig::deliver();
        const QString shown = QGuiApplication::clipboard()->text();
        if (c.applied) {
            EXPECT_EQ(shown, QString(qsizetype(c.size), QLatin1Char(char('A' + 39))));
        } else {
            EXPECT_EQ(shown, QStringLiteral("antes"));
        }
    }
}

TEST_F(HostReportFlood, OnlyTheNewestDisplayChoiceWaits) {
    const std::size_t growth = heapGrowthOf([&] {
        for (std::uint32_t display = 0; display < 100000; ++display) rig.engine().onSelectDisplay(display);
    });
    // One choice waits; each posted alone, about 20 MB would.
    EXPECT_LT(growth, 1u << 20) << growth;
}

// A server may report errors as fast as it likes: only the newest waits.
TEST_F(HostReportFlood, OnlyTheNewestServerErrorWaits) {
    const std::size_t growth = heapGrowthOf([&] {
        for (int error = 0; error < 20000; ++error)
            rig.engine().onError(std::string(4000, char('a' + error % 26)));
    });
    // One report waits; each posted alone, about 80 MB would.
    EXPECT_LT(growth, 1u << 20) << growth;
    HostRig::deliver();
}

// A viewer may offer files faster than the disk refuses them: only the
// newest refusal waits, and its room is the one the notice tells.
TEST_F(HostReportFlood, OnlyTheNewestRefusalForRoomWaits) {
    const std::size_t growth = heapGrowthOf([&] {
        for (std::uint64_t room = 1; room <= 100000; ++room)
            rig.engine().onError("No queda espacio en el disco de este equipo: " + std::to_string(room));
    });
    EXPECT_LT(growth, 1u << 20) << growth;
    HostRig::deliver();
    ASSERT_TRUE(rig.host().refused());
    EXPECT_EQ(rig.host().refused()->roomNeeded, 100000u);
}

// Each switch of the viewer's audio starts or stops capture on the main
// thread: a flood of switches comes down to the newest.
TEST_F(HostReportFlood, OnlyTheNewestAudioSwitchIsApplied) {
    connect();
    for (const bool newest : {false, true}) {
        SCOPED_TRACE(newest);
        std::vector<bool> shown;
        const auto connection = QObject::connect(&rig.host(), &HostService::sendingAudioChanged, &rig.host(),
                                                 [&] { shown.push_back(rig.host().sendingAudio()); });
        for (int flip = 0; flip < 2000; ++flip) rig.engine().onAudioSending(flip % 2 == 0);
        rig.engine().onAudioSending(newest);
        HostRig::deliver();
        QObject::disconnect(connection);
        // Capture fails to start here (no sound server): it may end at once.
        if (newest) {
            ASSERT_FALSE(shown.empty());
            EXPECT_TRUE(shown.front());
            EXPECT_LE(shown.size(), 2u);
        } else {
            EXPECT_TRUE(shown.empty());
        }
        rig.engine().onAudioSending(false);
        HostRig::deliver();
        ASSERT_TRUE(eventually([&] { return !rig.host().sendingAudio(); }));
    }
}

// A switch given after the session ended belongs to the next one: it is not
// applied before the end is.
TEST_F(HostReportFlood, AnAudioSwitchOfTheNextSessionIsAppliedAfterTheEndOfThisOne) {
    connect();
    rig.panels->calls.clear();
    rig.engine().onAudioSending(false);
    rig.engine().onViewerDisconnected("s1", "closed");
    rig.engine().onViewerConnected("s2", true, "654 321", {bindings::VideoCodec::h264});
    rig.engine().onAudioSending(true);
    HostRig::deliver();
    EXPECT_TRUE(rig.host().state().isSharing());
    // The sharing panel shows for the new session, and again for its audio.
    const QStringList calls = rig.panels->calls;
    const qsizetype ended = calls.lastIndexOf(QStringLiteral("hideSharing"));
    ASSERT_GE(ended, 0);
    EXPECT_GE(calls.mid(ended).count(QStringLiteral("showSharing")), 2)
        << calls.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
}  // namespace ov::app::testing
