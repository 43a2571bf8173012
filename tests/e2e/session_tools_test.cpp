// The session window's tools between two programs: files sent to the host
// and downloaded from its shared folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "tests/e2e/shrunk_blocks.hpp"
#include "tests/e2e/two_programs.hpp"
#include "tests/e2e/x_drop.hpp"
#include "tests/e2e/x_pointer.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

class SessionTools : public TwoPrograms {
protected:
    // A file of `size` bytes that no other file of the test shares.
    static QByteArray writeFile(const QString& path, qsizetype size) {
        QDir().mkpath(QFileInfo(path).path());
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return bytes;
    }

    // Whether the file at `path` comes to hold `bytes` within `limit`.
    static bool arrives(const QString& path, const QByteArray& bytes, std::chrono::milliseconds limit) {
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 QFile file(path);
                                 if (file.size() != bytes.size() || !file.open(QIODevice::ReadOnly))
                                     return std::nullopt;
                                 if (file.readAll() != bytes) return std::nullopt;
                                 return true;
                             })
            .has_value();
    }

    static std::string display() { return qgetenv("DISPLAY").toStdString(); }

    // Where the session window shows the host's red block, on the screen.
    QPoint redBlockInSession() const {
        const QRect patch = widestPatch(desk_->grab(session_->rect), kBlockColours.front());
        return session_->rect.topLeft() + patch.center();
    }

    // Whether the pointer comes to rest inside `area` within `limit`.
    static bool pointerReaches(const QRect& area, std::chrono::milliseconds limit) {
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 const auto at = pointerPosition(display());
                                 if (!at || !area.contains(*at)) return std::nullopt;
                                 return true;
                             })
            .has_value();
    }

    // Drops the files on the remote screen, in the middle of the session window.
    void dropOnSession(const QStringList& paths) {
        const std::string failure = dropFiles(display(), session_->id, session_->rect.center(), paths, 10s);
        ASSERT_EQ(failure, "");
    }
};

TEST_F(SessionTools, FilesDroppedOnTheRemoteScreenArriveWholeInTheHostsFilesFolder) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const QString documents = homeOf(QStringLiteral("viewer")) + QStringLiteral("/Documentos/");
    const QByteArray report = writeFile(documents + QStringLiteral("informe.pdf"), 8 << 20);
    const QByteArray notes = writeFile(documents + QStringLiteral("notas de reunión.txt"), 1000);

    ASSERT_NO_FATAL_FAILURE(dropOnSession(
        {documents + QStringLiteral("informe.pdf"), documents + QStringLiteral("notas de reunión.txt")}));
    keepScreenshot(screen_, QStringLiteral("3-dropped"));

    const QString received = homeOf(QStringLiteral("host")) + QStringLiteral("/Downloads/Orvane/");
    EXPECT_TRUE(arrives(received + QStringLiteral("informe.pdf"), report, 20s));
    EXPECT_TRUE(arrives(received + QStringLiteral("notas de reunión.txt"), notes, 20s));
    keepScreenshot(screen_, QStringLiteral("4-received"));
}

// The host's own screen holds the session window: the pointer moved over the
// picture of the host's red block goes, on the host, to that block itself.
TEST_F(SessionTools, ThePointerMovedOverTheRemoteScreenMovesTheHostsPointerWhileControlling) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const QRect redBlock(blocks_.topLeft(), blocks_.size() / 2);
    const QPoint picture = redBlockInSession();
    ASSERT_TRUE(session_->rect.contains(picture));

    movePointer(display(), picture);
    EXPECT_TRUE(pointerReaches(redBlock, 10s)) << "the host's pointer stayed where the viewer's went";
    keepScreenshot(screen_, QStringLiteral("3-pointer"));
}

}  // namespace
}  // namespace ov::testing
