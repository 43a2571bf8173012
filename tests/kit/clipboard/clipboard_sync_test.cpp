// The clipboard synchroniser against the real X clipboard: a second program
// on the same Xvfb stands for the user copying elsewhere on the desktop and
// reads back what the synchroniser writes.
#include "kit/clipboard/clipboard_sync.hpp"

#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/kit/clipboard/peer_process.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

// Generous: what must come is waited for, and the poll runs counted.
constexpr int kWaitMs = 10000;

// Counts the runs of the synchroniser's poll as they happen: the timer events
// of a repeating QTimer of its own at the poll interval. The synchroniser
// keeps its timer to itself, but every event of this thread passes the
// application's event filters before it is delivered.
class PollCounter : public QObject {
public:
    PollCounter() {
        if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    }

    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            const auto* timer = qobject_cast<QTimer*>(watched);
            if (timer != nullptr && timer->parent() == nullptr && !timer->isSingleShot() &&
                timer->intervalAsDuration() == ClipboardSync::pollInterval) {
                ++count_;
            }
        }
        return false;
    }

private:
    int count_ = 0;
};

// A text of exactly `bytes` UTF-8 bytes, mostly two-byte letters, so that a
// limit counted in characters or UTF-16 units would show.
QString textOfBytes(qsizetype bytes) {
    QString text(bytes / 2, QChar(u'ñ'));
    if (bytes % 2 != 0) text += u'a';
    return text;
}

class ClipboardSyncOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        server_ = testing::XvfbServer::start(error);
        ASSERT_TRUE(server_) << error;
        qputenv("DISPLAY", QByteArray::fromStdString(server_->display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() {
        app_.reset();
        server_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(app_);
        QString error;
        ASSERT_TRUE(peer_.start(error)) << error.toStdString();
        sync_ = std::make_unique<ClipboardSync>(*QGuiApplication::clipboard());
        sync_->setOnLocalChange([this](const QString& text) {
            reports_ << text;
            pollsAtReports_.push_back(polls_.count());
        });
        watch_ = std::make_unique<Pasteboard>(*QGuiApplication::clipboard());
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, &polls_,
                         [this](QClipboard::Mode mode) {
                             if (mode == QClipboard::Clipboard) pollsAtLastChange_ = polls_.count();
                         });
    }

    // The peer copies `text`; returns once this process has seen the change,
    // so that what follows cannot overtake it.
    void peerCopies(const QString& text) {
        const std::int64_t seen = watch_->changeCount();
        ASSERT_TRUE(peer_.copy(text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->changeCount() > seen; }, kWaitMs));
    }

    // Runs the event loop until one more poll has run. Whatever that poll
    // would have reported has then been reported.
    void letOnePollPass() {
        const int before = polls_.count();
        ASSERT_TRUE(QTest::qWaitFor([&] { return polls_.count() > before; }, kWaitMs)) << "no poll ran";
    }

    // Waits until `count` texts have been reported.
    bool reportsReach(qsizetype count) {
        return QTest::qWaitFor([&] { return reports_.size() >= count; }, kWaitMs);
    }

    static std::unique_ptr<testing::XvfbServer> server_;
    static std::unique_ptr<QGuiApplication> app_;
    static inline int argc_ = 1;
    static inline char name_[] = "test_kit_clipboard";
    static inline char* argv_[] = {name_, nullptr};

    PollCounter polls_;
    testing::PeerProcess peer_;
    std::unique_ptr<ClipboardSync> sync_;
    std::unique_ptr<Pasteboard> watch_;
    QStringList reports_;
    // The poll runs counted when each text was reported, and when the
    // clipboard last changed.
    std::vector<int> pollsAtReports_;
    int pollsAtLastChange_ = 0;
};

std::unique_ptr<testing::XvfbServer> ClipboardSyncOnXvfb::server_;
std::unique_ptr<QGuiApplication> ClipboardSyncOnXvfb::app_;

TEST_F(ClipboardSyncOnXvfb, ReportsTextCopiedInAnotherProgramOnceWithinASecond) {
    static_assert(ClipboardSync::pollInterval <= std::chrono::seconds(1));
    sync_->start();
    peerCopies(QStringLiteral("Hola desde el otro programa"));
    // The first poll after this process learnt of the copy reports it: within
    // a poll interval of the copy, whatever the machine's load.
    ASSERT_TRUE(reportsReach(1));
    EXPECT_EQ(pollsAtReports_, std::vector<int>{pollsAtLastChange_ + 1});

    // The same text copied again is not news; the next different text is.
    peerCopies(QStringLiteral("Hola desde el otro programa"));
    letOnePollPass();
    peerCopies(QStringLiteral("Adiós"));
    ASSERT_TRUE(reportsReach(2));
    EXPECT_EQ(reports_, QStringList({"Hola desde el otro programa", "Adiós"}));
}

TEST_F(ClipboardSyncOnXvfb, AppliedTextIsWrittenAndNotReportedBack) {
    sync_->start();
    const QString remote = QStringLiteral("Texto del otro equipo: café");
    sync_->apply(remote);
    EXPECT_EQ(peer_.read(), remote);

    // A copy of the same text, with the accent decomposed, is that text too.
    letOnePollPass();
    peerCopies(QStringLiteral("Texto del otro equipo: cafe\u0301"));
    letOnePollPass();
    peerCopies(QStringLiteral("Otra cosa"));
    ASSERT_TRUE(reportsReach(1));
    EXPECT_EQ(reports_, QStringList({"Otra cosa"}));
}

TEST_F(ClipboardSyncOnXvfb, ApplyingTheTextJustReportedWritesNothing) {
    sync_->start();
    peerCopies(QStringLiteral("Copiado aquí"));
    ASSERT_TRUE(reportsReach(1));
    const std::int64_t before = watch_->changeCount();

    // The peer echoes it: the clipboard keeps its owner and count.
    sync_->apply(QStringLiteral("Copiado aquí"));
    EXPECT_EQ(peer_.read(), QStringLiteral("Copiado aquí"));
    EXPECT_EQ(watch_->changeCount(), before);
}

TEST_F(ClipboardSyncOnXvfb, SkipsNonTextAndTextAlreadyReported) {
    sync_->start();
    peerCopies(QStringLiteral("uno"));
    ASSERT_TRUE(reportsReach(1));
    const std::int64_t seen = watch_->changeCount();
    ASSERT_TRUE(peer_.copyImage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch_->changeCount() > seen; }, kWaitMs));
    letOnePollPass();
    peerCopies(QStringLiteral("uno"));
    letOnePollPass();
    peerCopies(QStringLiteral("dos"));
    ASSERT_TRUE(reportsReach(2));
    EXPECT_EQ(reports_, QStringList({"uno", "dos"}));
}

TEST_F(ClipboardSyncOnXvfb, TextCopiedWhileStoppedIsNotReportedOnStart) {
    peerCopies(QStringLiteral("antes"));
    sync_->start();
    letOnePollPass();
    peerCopies(QStringLiteral("después"));
    ASSERT_TRUE(reportsReach(1));

    sync_->stop();
    peerCopies(QStringLiteral("parado"));
    sync_->start();
    letOnePollPass();
    peerCopies(QStringLiteral("otra vez"));
    ASSERT_TRUE(reportsReach(2));
    EXPECT_EQ(reports_, QStringList({"después", "otra vez"}));
}

TEST_F(ClipboardSyncOnXvfb, LocalTextPassesAtExactlyTheLimitAndNotOneByteMore) {
    const QString atLimit = textOfBytes(ClipboardSync::maxBytes);
    const QString overLimit = textOfBytes(ClipboardSync::maxBytes + 1);
    ASSERT_EQ(atLimit.toUtf8().size(), 1'000'000);
    ASSERT_EQ(overLimit.toUtf8().size(), 1'000'001);
    sync_->start();

    peerCopies(atLimit);
    ASSERT_TRUE(reportsReach(1));
    peerCopies(overLimit);
    letOnePollPass();
    peerCopies(QStringLiteral("pequeño"));
    ASSERT_TRUE(reportsReach(2));
    ASSERT_EQ(reports_.size(), 2);
    EXPECT_EQ(reports_[0], atLimit);
    EXPECT_EQ(reports_[1], QStringLiteral("pequeño"));
}

TEST_F(ClipboardSyncOnXvfb, RemoteTextPassesAtExactlyTheLimitAndNotOneByteMore) {
    peerCopies(QStringLiteral("lo que había"));
    sync_->apply(textOfBytes(ClipboardSync::maxBytes + 1));
    EXPECT_EQ(peer_.read(), QStringLiteral("lo que había"));

    const QString atLimit = textOfBytes(ClipboardSync::maxBytes);
    sync_->apply(atLimit);
    EXPECT_EQ(peer_.read(), atLimit);
}

}  // namespace
}  // namespace ov::kit
