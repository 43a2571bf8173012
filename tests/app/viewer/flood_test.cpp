// Reports a host can send faster than the window applies them: of each
// kind that only tells the newest state, one waits for the main thread, so
// a flood holds the memory of one report and costs the window one change.
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/core/peer_caused_log.hpp"
#include "kit/clipboard/clipboard_sync.hpp"
#include "tests/app/viewer/session_rig.hpp"
#include "tests/support/heap_in_use.hpp"
#include "tests/support/log_lines.hpp"

namespace ov::app::testing {
namespace {

using Engine = bindings::ViewerDelegate;
using ov::testing::heap_in_use;
using ov::testing::LogLines;

constexpr std::size_t MiB = 1024 * 1024;

class Floods : public SessionRig {
protected:
    void SetUp() override {
        SessionRig::SetUp();
        makeSession();
        startConnected();
    }

    // The heap that `reports` calls of `report` leave held, made on an
    // engine thread while the main thread applies none of them.
    std::size_t heapHeldBy(int reports, const std::function<void(Engine&, int)>& report) {
        Engine& engine = *delegates.back();
        const std::size_t before = heap_in_use();
        std::thread engineThread([&] {
            for (int i = 0; i < reports; ++i) report(engine, i);
        });
        engineThread.join();
        return heap_in_use() - std::min(before, heap_in_use());
    }
};

struct Flood {
    const char* name;
    // The i-th report of the flood.
    std::function<void(Engine&, int)> report;
    // The session's change notification for this kind.
    void (ViewerSession::*changed)();
    // Whether the session shows what the report numbered `last` said.
    std::function<bool(const ViewerSession&, int last)> shows;
};

TEST_F(Floods, OfEachKindOnlyTheNewestReportWaitsForTheWindow) {
    constexpr int reports = 50'000;
    const Flood floods[] = {
        {"round trip", [](Engine& engine, int i) { engine.onRtt(1 + i); }, &ViewerSession::rttMsChanged,
         [](const ViewerSession& shown, int last) { return shown.rttMs() == 1 + last; }},
        {"control", [](Engine& engine, int i) { engine.onControlAllowed(i % 2 == 1); },
         &ViewerSession::controlAllowedChanged,
         [](const ViewerSession& shown, int last) { return shown.controlAllowed() == (last % 2 == 1); }},
        {"sound",
         [](Engine& engine, int i) { engine.onAudio(false, "No hay salida de sonido " + std::to_string(i)); },
         &ViewerSession::fileNoticeChanged,
         [](const ViewerSession& shown, int last) {
             return shown.fileNotice() && shown.fileNotice()->text.endsWith(QStringLiteral(" %1").arg(last));
         }},
    };
    for (const Flood& flood : floods) {
        SCOPED_TRACE(flood.name);
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(session.get(), flood.changed, [&] { ++changes; });
        EXPECT_LT(heapHeldBy(reports, flood.report), MiB) << "held while the reports wait";
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(changes, 1) << "the window applies one report";
        EXPECT_TRUE(flood.shows(*session, reports - 1)) << "the newest one";
        QObject::disconnect(counting);
    }
}

// Clipboard text waits only while the clipboard is shared and when it is
// no larger than the clipboard takes; otherwise it goes no further than
// the engine's thread.
TEST_F(Floods, ClipboardTextWaitsOnlyWhenItWillBeApplied) {
    struct Case {
        const char* name;
        bool shared;
        std::size_t bytes;
        bool applied;
    };
    constexpr auto cap = static_cast<std::size_t>(kit::ClipboardSync::maxBytes);
    constexpr int texts = 16;
    const Case cases[] = {
        {"at the cap", true, cap, true},
        {"over the cap", true, cap + 1, false},
        {"while not shared", false, cap / 2, false},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clipboard->setText(QStringLiteral("antes"));
        session->setShareClipboard(c.shared);
        int applied = 0;
        const QMetaObject::Connection counting =
            QObject::connect(clipboard, &QClipboard::dataChanged, [&] { ++applied; });
        const std::size_t held = heapHeldBy(texts, [&](Engine& engine, int i) {
            engine.onClipboard(std::string(c.bytes, static_cast<char>('a' + i)));
        });
        // One text at the cap is 2 MB as the window's text.
        EXPECT_LT(held, 4 * MiB) << "held while the texts wait";
        QCoreApplication::sendPostedEvents();
        QObject::disconnect(counting);
        if (c.applied) {
            EXPECT_EQ(applied, 1);
            EXPECT_EQ(clipboard->text(), QString(static_cast<qsizetype>(c.bytes), QChar(u'a' + texts - 1)));
        } else {
            EXPECT_EQ(applied, 0);
            EXPECT_EQ(clipboard->text(), QStringLiteral("antes"));
        }
    }

    // Shared again: the next text is taken.
    session->setShareClipboard(true);
    report([](Engine& engine) { engine.onClipboard("de nuevo"); });
    EXPECT_EQ(clipboard->text(), QStringLiteral("de nuevo"));
}

TEST_F(Floods, TheNoticesAHostBringsAreLoggedAtABoundedRate) {
    constexpr int reports = 2'000;
    const LogLines notices(QStringLiteral("file notice: "));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reports; ++i) {
        report([](Engine& engine) { engine.onAudio(false, "No hay salida de sonido"); });
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(session->fileNotice()->text,
              QStringLiteral("No se ha podido activar el sonido: No hay salida de sonido"));
    // A round of the log's second may have begun before the flood did.
    EXPECT_LE(notices.count(), PeerCausedLog::defaultPerSecond * (seconds + 2));
}

}  // namespace
}  // namespace ov::app::testing
