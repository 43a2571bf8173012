// The session window's tools between two programs, used as a user uses
// them: the host's shared folder browsed and downloaded from, files dropped
// on the remote screen, transfers cancelled, control of the host's pointer
// and keyboard, Ctrl+Alt+Supr, the statistics panel, the host's displays
// and its sound.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#include "testing/process/child_process.hpp"
#include "tests/client/audio/pulse_daemon.hpp"
#include "tests/e2e/shrunk_blocks.hpp"
#include "tests/e2e/two_programs.hpp"
#include "tests/e2e/x_drop.hpp"
#include "tests/e2e/x_monitor_layout.hpp"
#include "tests/e2e/x_pointer.hpp"
#include "tests/support/isolated_name.hpp"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using Match = std::function<bool(const Accessible&)>;

// What a test file holds: its size and its SHA-256.
struct MadeFile {
    qint64 size = 0;
    QByteArray digest;
};

QByteArray randomBytes(qint64 count) {
    QByteArray bytes((count + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes.truncate(count);
    return bytes;
}

// Empty when the file cannot be read.
QByteArray digestOf(const QString& path) {
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return {};
    return hash.result();
}

// How much of a test file's either end is random.
constexpr qint64 kRandomEnds = qint64(4) << 20;

// A transfer of this size lasts long enough over loopback to be seen and
// cancelled; sparse on disk, so that only what is sent takes room.
constexpr qint64 kLongTransfer = qint64(1) << 30;

// How long a test waits for a transfer of 256 MiB to end: a few seconds in a
// release build, minutes through both programs' encryption in a
// thread-sanitizer build on a busy machine.
constexpr auto kWholeTransfer = std::chrono::minutes(5);

// How long a test waits for the statistics to show the size of a display
// that changed it. The host's capture of the display stops at its next look
// and starts again at the new size, with an encoder of its own; its first
// keyframe is sent and decoded; the viewer's statistics take the decoded size
// at their next look, once a second. Under half a second in a release build;
// that whole path, as for a session's first picture (20 s), and then the
// statistics' look in a thread-sanitizer build beside other such tests.
constexpr auto kFreshCapture = 30s;

bool shown(const Accessible& widget) {
    return !widget.extents().isEmpty();
}

// A shown button, plain or toggle, named exactly `name`.
Match button(const QString& name) {
    return [name](const Accessible& widget) {
        const QString role = widget.role();
        return (role == QStringLiteral("push button") || role == QStringLiteral("toggle button") ||
                role == QStringLiteral("check box")) &&
               widget.name() == name && shown(widget);
    };
}

// The first of `widget` and the widgets below it, depth first, that `matches`.
std::optional<Accessible> firstMatch(const Accessible& widget, const Match& matches) {
    if (matches(widget)) return widget;
    for (const auto& child : widget.children()) {
        if (auto found = firstMatch(child, matches)) return found;
    }
    return std::nullopt;
}

// A shown label whose text holds `text`.
Match label(const QString& text) {
    return [text](const Accessible& widget) {
        return widget.role() == QStringLiteral("label") && widget.name().contains(text) && shown(widget);
    };
}

class SessionTools : public TwoPrograms {
protected:
    // A file of `size` bytes that no other file of the test shares: random
    // at both ends and, when large, a hole between them, so that it is quick
    // to make and takes little room where it is made.
    static MadeFile writeFile(const QString& path, qint64 size) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        const qint64 head = std::min(size, kRandomEnds);
        const qint64 tail = std::min(size - head, kRandomEnds);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(size) || file.write(randomBytes(head)) != head ||
            !file.seek(size - tail) || file.write(randomBytes(tail)) != tail) {
            ADD_FAILURE() << "cannot write " << path.toStdString();
        }
        file.close();
        return {size, digestOf(path)};
    }

    static void writeLongFile(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(kLongTransfer))
            ADD_FAILURE() << "cannot write " << path.toStdString();
    }

    // Whether the file at `path` comes to hold what `made` holds within `limit`.
    static bool arrives(const QString& path, const MadeFile& made, std::chrono::milliseconds limit) {
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 if (QFileInfo(path).size() != made.size || digestOf(path) != made.digest)
                                     return std::nullopt;
                                 return true;
                             })
            .has_value();
    }

    // Whether `folder` comes to hold no file, within `limit`.
    static bool emptied(const QString& folder, std::chrono::milliseconds limit) {
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 if (!QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty())
                                     return std::nullopt;
                                 return true;
                             })
            .has_value();
    }

    static std::string display() { return qgetenv("DISPLAY").toStdString(); }

    // The first widget of the viewer's session window or file browser that
    // `matches`, once one shows. The home window is left out: a session shows
    // nothing there, and its widgets would only slow each look.
    std::optional<Accessible> awaitWidget(const Match& matches, std::chrono::milliseconds limit = 10s) {
        if (!viewerRoot_) viewerRoot_ = accessibleOf(*viewer_);
        if (!viewerRoot_) return std::nullopt;
        return waitFor<Accessible>(limit, [&]() -> std::optional<Accessible> {
            for (const auto& window : viewerRoot_->children()) {
                if (window.name() == QStringLiteral("Orvane")) continue;
                if (auto found = firstMatch(window, matches)) return found;
            }
            return std::nullopt;
        });
    }

    // Presses the viewer's shown button `name` as a screen reader would,
    // once it takes presses: a button turned on by a click the viewer has
    // not yet seen offers none.
    void press(const QString& name) {
        const bool pressed = waitFor<bool>(10s, [&]() -> std::optional<bool> {
                                 const auto found = awaitWidget(button(name), 0ms);
                                 if (!found || !found->doDefaultAction()) return std::nullopt;
                                 return true;
                             }).has_value();
        ASSERT_TRUE(pressed) << "the viewer offers no button " << name.toStdString() << " to press";
    }

    // Clicks the viewer's shown button `name` at its middle, as a user does
    // with the mouse.
    void click(const QString& name) {
        const auto found = awaitWidget(button(name));
        ASSERT_TRUE(found) << "the viewer shows no button " << name.toStdString();
        desk_->click(found->extents().center());
    }

    // Whether the viewer comes to show a label holding `text`.
    bool viewerShows(const QString& text, std::chrono::milliseconds limit = 10s) {
        return awaitWidget(label(text), limit).has_value();
    }

    // Whether the viewer comes to log that it showed the notice `text` of
    // the status area's `kind` ("file" for uploads, "download") within
    // `limit`. A notice goes after a few seconds, sooner than one look
    // through a slow build's widgets may take; its log line stays.
    bool viewerNoticed(const QString& kind, const QString& text, std::chrono::milliseconds limit) const {
        const QString line =
            QStringLiteral("Orvane viewer: ") + kind + QStringLiteral(" notice: ") + text + QLatin1Char('\n');
        return waitFor<bool>(
                   limit,
                   [&]() -> std::optional<bool> {
                       QFile log(artefact(QStringLiteral("viewer.log")));
                       if (!log.open(QIODevice::ReadOnly) || !QString::fromUtf8(log.readAll()).contains(line))
                           return std::nullopt;
                       return true;
                   })
            .has_value();
    }

    // The names in the browser's first column, top to bottom.
    std::vector<QString> listedNames(const Accessible& table) const {
        std::vector<QString> names;
        const auto cells =
            table.findAll([](const Accessible& widget) { return widget.role() == QStringLiteral("cell"); });
        // Three cells to a row: name, size, date.
        for (std::size_t i = 0; i < cells.size(); i += 3) names.push_back(cells[i].name());
        return names;
    }

    // Opens the file browser and waits until it lists `count` rows.
    std::optional<Accessible> openBrowser(std::size_t count) {
        press(QStringLiteral("Archivos del otro equipo"));
        return awaitWidget([&](const Accessible& widget) {
            return widget.role() == QStringLiteral("table") && listedNames(widget).size() == count;
        });
    }

    // Selects the browser's row `name` with a click and presses "Descargar".
    void download(const Accessible& table, const QString& name) {
        const auto cells = table.findAll([&](const Accessible& widget) {
            return widget.role() == QStringLiteral("cell") && widget.name() == name;
        });
        ASSERT_FALSE(cells.empty()) << "the browser lists no " << name.toStdString();
        desk_->click(cells.front().extents().center());
        press(QStringLiteral("Descargar"));
    }

    // Where the session window shows the host's red block, on the screen.
    QPoint redBlockInSession() const {
        const QRect patch = widestPatch(desk_->grab(session_->rect), kBlockColours.front());
        return session_->rect.topLeft() + patch.center();
    }

    // Whether the host's pointer comes into `area` within `limit` while the
    // user's pointer moves to and fro by a pixel at `over`, on the session
    // window's picture.
    static bool pointerFollowsInto(const QRect& area, const QPoint& over, std::chrono::milliseconds limit) {
        int step = 0;
        return waitFor<bool>(limit,
                             [&]() -> std::optional<bool> {
                                 const auto at = pointerPosition(display());
                                 if (at && area.contains(*at)) return true;
                                 movePointer(display(), over + QPoint(step++ % 2, 0));
                                 return std::nullopt;
                             })
            .has_value();
    }

    // Waits until the host lets the viewer control, as the tip of
    // "Controlar" tells.
    void awaitControlAllowed() {
        const auto allowed = awaitWidget([](const Accessible& widget) {
            return button(QStringLiteral("Controlar"))(widget) &&
                   widget.description() == QStringLiteral("Enviar tu ratón y teclado al otro equipo");
        });
        ASSERT_TRUE(allowed) << "the host does not let the viewer control";
    }

    // Drops the files on the remote screen, in the middle of the session window.
    void dropOnSession(const QStringList& paths) {
        const std::string failure = dropFiles(display(), session_->id, session_->rect.center(), paths, 10s);
        ASSERT_EQ(failure, "");
    }

    // The viewer's shown display toggles, in the toolbar's order: each
    // one's name, marked "*" when it is on ("Pantalla 1*").
    std::vector<QString> displayToggles() {
        if (!viewerRoot_) viewerRoot_ = accessibleOf(*viewer_);
        std::vector<QString> toggles;
        if (!viewerRoot_) return toggles;
        const auto isDisplayToggle = [](const Accessible& widget) {
            const QString role = widget.role();
            return (role == QStringLiteral("push button") || role == QStringLiteral("toggle button") ||
                    role == QStringLiteral("check box")) &&
                   widget.name().startsWith(QStringLiteral("Pantalla ")) && shown(widget);
        };
        for (const auto& window : viewerRoot_->children()) {
            if (window.name() == QStringLiteral("Orvane")) continue;
            for (const auto& toggle : window.findAll(isDisplayToggle))
                toggles.push_back(toggle.has(Accessible::State::checked) ? toggle.name() + QLatin1Char('*')
                                                                         : toggle.name());
        }
        return toggles;
    }

    // Whether the toolbar comes to show exactly the display toggles `wanted`.
    ::testing::AssertionResult showsDisplayToggles(const std::vector<QString>& wanted) {
        std::vector<QString> seen;
        const bool shows = waitFor<bool>(10s, [&]() -> std::optional<bool> {
                               seen = displayToggles();
                               if (seen != wanted) return std::nullopt;
                               return true;
                           }).has_value();
        if (shows) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the toolbar shows the display toggles: "
               << QStringList(seen.begin(), seen.end()).join(QStringLiteral(", ")).toStdString();
    }

    // Clicks in the session window where its picture of the host's display
    // `shown` shows the point `onScreen` of the host's screen. The display's
    // picture is found by the blocks, which lie on it.
    void clickInThePictureOf(const QRect& shown, const QPoint& onScreen) {
        const auto window = sessionWindows();
        ASSERT_EQ(window.size(), 1u);
        const QRect area = window.front().rect;
        const QRect blocks = blocks_.translated(-shown.topLeft());
        const auto picture = waitFor<QRectF>(10s, [&]() -> std::optional<QRectF> {
            desk_->paintBlocks();
            const QImage grabbed = desk_->grab(area);
            if (!showsShrunkBlocks(grabbed, blocks_.size() / 2)) return std::nullopt;
            return screenPictureIn(grabbed, blocks, shown.size());
        });
        ASSERT_TRUE(picture) << "the session window does not show the display with the blocks";
        const QPointF onDisplay = QPointF(onScreen - shown.topLeft());
        const QPointF inPicture(picture->left() + onDisplay.x() * picture->width() / shown.width(),
                                picture->top() + onDisplay.y() * picture->height() / shown.height());
        desk_->click(area.topLeft() + inPicture.toPoint());
    }

    // Where the input recorder's `count`th click landed, once it came.
    std::optional<QPoint> recordedClick(std::size_t count) {
        return waitFor<QPoint>(10s, [&]() -> std::optional<QPoint> {
            std::vector<QPoint> clicks;
            for (const auto& input : desk_->receivedInput()) {
                if (input.kind == ReceivedInput::Kind::click) clicks.push_back(input.at);
            }
            if (clicks.size() < count) return std::nullopt;
            return clicks[count - 1];
        });
    }

    QString hostFolder() const { return homeOf(QStringLiteral("host")) + QLatin1Char('/'); }
    QString receivedOnHost() const { return hostFolder() + QStringLiteral("Downloads/Orvane/"); }
    QString viewerDocuments() const {
        return homeOf(QStringLiteral("viewer")) + QStringLiteral("/Documentos/");
    }
    QString downloadedOnViewer() const {
        return homeOf(QStringLiteral("viewer")) + QStringLiteral("/Downloads/Orvane/");
    }

private:
    std::optional<Accessible> viewerRoot_;
};

TEST_F(SessionTools, TheBrowserListsTheSharedFolderFoldersFirstInNameOrderAndDownloadsAFileWhole) {
    // The host shares its home folder; hidden entries are not listed.
    for (const char* folder : {"Fotos 10", "documentos", "Fotos 2"})
        QDir().mkpath(hostFolder() + QLatin1String(folder));
    for (const char* file : {"zeta.txt", "informe 10.txt", "Árbol.bin", "informe 9.txt"})
        writeFile(hostFolder() + QString::fromUtf8(file), 100);
    // Long enough for the progress to be seen.
    const MadeFile minutes = writeFile(hostFolder() + QStringLiteral("acta.pdf"), qint64(256) << 20);
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());

    const auto table = openBrowser(8);
    keepScreenshot(screen_, QStringLiteral("3-browser"));
    ASSERT_TRUE(table) << "the browser lists no eight rows";
    const std::vector<QString> expected{QStringLiteral("documentos"),     QStringLiteral("Fotos 2"),
                                        QStringLiteral("Fotos 10"),       QStringLiteral("acta.pdf"),
                                        QStringLiteral("Árbol.bin"),      QStringLiteral("informe 9.txt"),
                                        QStringLiteral("informe 10.txt"), QStringLiteral("zeta.txt")};
    EXPECT_EQ(listedNames(*table), expected);

    ASSERT_NO_FATAL_FAILURE(download(*table, QStringLiteral("acta.pdf")));
    EXPECT_TRUE(viewerShows(u"Descargando «"_s + isolated(u"acta.pdf"_s) + u"»"_s, 20s))
        << "no progress was shown";
    keepScreenshot(screen_, QStringLiteral("4-downloading"));
    // The viewer's home names no download folder of its own: its files go to "Downloads".
    EXPECT_TRUE(viewerNoticed(QStringLiteral("download"),
                              u"«"_s + isolated(u"acta.pdf"_s) + u"» descargado en Downloads › Orvane"_s,
                              kWholeTransfer));
    keepScreenshot(screen_, QStringLiteral("5-downloaded"));
    EXPECT_TRUE(arrives(downloadedOnViewer() + QStringLiteral("acta.pdf"), minutes, 5s));
}

// From the keyboard: Return on the selected folder opens it; the browser's
// icon-only refresh button has a name for a screen reader.
TEST_F(SessionTools, ReturnOpensTheSelectedFolderOfTheBrowser) {
    QDir().mkpath(hostFolder() + QStringLiteral("cartas"));
    writeFile(hostFolder() + QStringLiteral("cartas/ana.txt"), 10);
    writeFile(hostFolder() + QStringLiteral("nota.txt"), 10);
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto table = openBrowser(2);
    ASSERT_TRUE(table) << "the browser lists no two rows";
    EXPECT_TRUE(awaitWidget(button(QStringLiteral("Actualizar")))) << "the refresh button has no name";

    const auto sheet = waitFor<TopLevel>(10s, [&]() -> std::optional<TopLevel> {
        for (const auto& window : shownWindowsOf(*viewer_)) {
            if (window.title == "Archivos del otro equipo") return window;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(sheet) << "the browser is not a window of its own";
    const auto folder = table->findAll([](const Accessible& widget) {
        return widget.role() == QStringLiteral("cell") && widget.name() == QStringLiteral("cartas");
    });
    ASSERT_FALSE(folder.empty());
    desk_->focus(sheet->id);
    desk_->click(folder.front().extents().center());
    desk_->pressKey("Return");
    const auto opened = awaitWidget([&](const Accessible& widget) {
        return widget.role() == QStringLiteral("table") &&
               listedNames(widget) == std::vector<QString>{QStringLiteral("ana.txt")};
    });
    keepScreenshot(screen_, QStringLiteral("3-folder-opened"));
    EXPECT_TRUE(opened) << "Return did not open the folder";
}

TEST_F(SessionTools, FilesDroppedOnTheRemoteScreenUploadWithProgressAndArriveWholeOnTheHost) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const MadeFile report = writeFile(viewerDocuments() + QStringLiteral("informe.pdf"), qint64(256) << 20);
    const MadeFile notes = writeFile(viewerDocuments() + QStringLiteral("notas de reunión.txt"), 1000);

    ASSERT_NO_FATAL_FAILURE(dropOnSession({viewerDocuments() + QStringLiteral("informe.pdf"),
                                           viewerDocuments() + QStringLiteral("notas de reunión.txt")}));
    EXPECT_TRUE(viewerShows(QStringLiteral("Enviando «informe.pdf» (1 de 2)"), 5s))
        << "no progress was shown";
    keepScreenshot(screen_, QStringLiteral("3-sending"));
    EXPECT_TRUE(viewerNoticed(QStringLiteral("file"),
                              QStringLiteral("2 archivos enviados a Descargas › Orvane del otro equipo"),
                              kWholeTransfer));
    keepScreenshot(screen_, QStringLiteral("4-sent"));

    EXPECT_TRUE(arrives(receivedOnHost() + QStringLiteral("informe.pdf"), report, 5s));
    EXPECT_TRUE(arrives(receivedOnHost() + QStringLiteral("notas de reunión.txt"), notes, 5s));
}

// A screen reader finds a name for every control that the host's panels
// and the session window show: the sharing panel and the session window's
// toolbar during the session, the received-files panel once files came.
TEST_F(SessionTools, EveryShownControlOfTheHostsPanelsAndTheSessionWindowHasAName) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto hostRoot = accessibleOf(*host_);
    ASSERT_TRUE(hostRoot) << "the host is not on the accessibility bus";
    const auto hostShows = [&](const QString& name) {
        return waitFor<bool>(20s,
                             [&]() -> std::optional<bool> {
                                 if (!firstMatch(*hostRoot, button(name))) return std::nullopt;
                                 return true;
                             })
            .has_value();
    };

    ASSERT_TRUE(hostShows(QStringLiteral("Desconectar"))) << "the host shows no sharing panel";
    EXPECT_EQ(hostRoot->unnamedControls(), std::vector<QString>{});
    ASSERT_TRUE(awaitWidget(button(QStringLiteral("Controlar")))) << "the session window shows no toolbar";
    std::vector<QString> unnamedInSession;
    for (const auto& window : accessibleOf(*viewer_)->children()) {
        if (window.name() == QStringLiteral("Orvane")) continue;
        for (QString& control : window.unnamedControls()) unnamedInSession.push_back(std::move(control));
    }
    EXPECT_EQ(unnamedInSession, std::vector<QString>{});

    writeFile(viewerDocuments() + QStringLiteral("nota.txt"), 100);
    ASSERT_NO_FATAL_FAILURE(dropOnSession({viewerDocuments() + QStringLiteral("nota.txt")}));
    ASSERT_TRUE(hostShows(QStringLiteral("Mostrar en la carpeta"))) << "the host shows no received files";
    keepScreenshot(screen_, QStringLiteral("3-received"));
    EXPECT_EQ(hostRoot->unnamedControls(), std::vector<QString>{});
}

TEST_F(SessionTools, CancellingADownloadEndsItWithItsNoticeAndLeavesNoFile) {
    writeLongFile(hostFolder() + QStringLiteral("disco.iso"));
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto table = openBrowser(1);
    ASSERT_TRUE(table) << "the browser lists no row";

    ASSERT_NO_FATAL_FAILURE(download(*table, QStringLiteral("disco.iso")));
    ASSERT_TRUE(viewerShows(u"Descargando «"_s + isolated(u"disco.iso"_s) + u"»"_s));
    keepScreenshot(screen_, QStringLiteral("3-downloading"));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Cancelar")));
    EXPECT_TRUE(viewerNoticed(QStringLiteral("download"), QStringLiteral("Descarga cancelada"), 10s));
    keepScreenshot(screen_, QStringLiteral("4-cancelled"));
    EXPECT_TRUE(emptied(downloadedOnViewer(), 5s)) << "the partial download stayed";
}

TEST_F(SessionTools, CancellingAnUploadEndsItWithItsNoticeAndLeavesNoFileOnTheHost) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    writeLongFile(viewerDocuments() + QStringLiteral("disco.iso"));

    ASSERT_NO_FATAL_FAILURE(dropOnSession({viewerDocuments() + QStringLiteral("disco.iso")}));
    ASSERT_TRUE(viewerShows(QStringLiteral("Enviando «disco.iso»")));
    keepScreenshot(screen_, QStringLiteral("3-sending"));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Cancelar")));
    EXPECT_TRUE(viewerShows(QStringLiteral("Envío cancelado")));
    keepScreenshot(screen_, QStringLiteral("4-cancelled"));
    EXPECT_TRUE(emptied(receivedOnHost(), 5s)) << "the partial file stayed on the host";
}

// The host's own screen holds the session window: the pointer moved over the
// picture of the host's red block goes, on the host, to that block itself.
TEST_F(SessionTools, ControlDecidesWhetherThePointerOverTheRemoteScreenMovesTheHostsPointer) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const QRect redBlock(blocks_.topLeft(), blocks_.size() / 2);
    const QPoint picture = redBlockInSession();
    ASSERT_TRUE(session_->rect.contains(picture));
    // Plain moves go out only from the active window, as the user's would.
    desk_->focus(session_->id);
    ASSERT_NO_FATAL_FAILURE(awaitControlAllowed());

    EXPECT_TRUE(pointerFollowsInto(redBlock, picture, 10s)) << "the host's pointer stayed where it was";
    keepScreenshot(screen_, QStringLiteral("3-controlling"));

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("Controlar")));
    // Input that stops sends nothing to wait for: the pointer is watched a while.
    EXPECT_FALSE(pointerFollowsInto(redBlock, picture, 1500ms))
        << "the host followed a viewer that stopped controlling";
    keepScreenshot(screen_, QStringLiteral("4-not-controlling"));

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("Controlar")));
    EXPECT_TRUE(pointerFollowsInto(redBlock, picture, 10s)) << "the host did not follow again";
}

// The host presses the three keys into the window that has the focus on its
// screen: here a window of the test's own.
TEST_F(SessionTools, CtrlAltSuprPressesTheThreeKeysOnTheHost) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    // The session window, while active, takes the keyboard; the viewer's home
    // window lets it go, and the test's window takes the focus.
    const auto home = waitFor<TopLevel>(10s, [&]() -> std::optional<TopLevel> {
        for (const auto& window : shownWindowsOf(*viewer_)) {
            if (window.title == "Orvane") return window;
        }
        return std::nullopt;
    });
    ASSERT_TRUE(home);
    desk_->focus(home->id);
    desk_->showInputRecorder(QRect(1400, 600, 400, 300));
    desk_->pressKey("a");
    const auto typed = waitFor<bool>(5s, [&]() -> std::optional<bool> {
        const auto received = desk_->receivedInput();
        if (received.empty()) return std::nullopt;
        return received.front().key == "a";
    });
    ASSERT_TRUE(typed && *typed) << "the test's window did not get the keyboard";

    ASSERT_NO_FATAL_FAILURE(awaitControlAllowed());
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Ctrl+Alt+Supr")));
    const auto key = [](const char* name) {
        return ReceivedInput{.kind = ReceivedInput::Kind::key, .at = {}, .key = name};
    };
    // After the "a" the test typed itself.
    const std::vector<ReceivedInput> expected{key("a"), key("Control_L"), key("Alt_L"), key("Delete")};
    std::vector<ReceivedInput> received;
    const bool pressed = waitFor<bool>(10s, [&]() -> std::optional<bool> {
                             received = desk_->receivedInput();
                             if (received.size() < expected.size()) return std::nullopt;
                             return true;
                         }).has_value();
    keepScreenshot(screen_, QStringLiteral("3-keys"));
    ASSERT_TRUE(pressed) << received.size() - 1 << " keys reached the host";
    EXPECT_EQ(received, expected);
}

TEST_F(SessionTools, TheQualityToggleShowsTheStatisticsOfTheHostsPictureAndHidesThem) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("Calidad")));
    // The host's screen is 1920 by 1080.
    EXPECT_TRUE(viewerShows(QStringLiteral("1920×1080 · ")));
    for (const char* row : {"Imagen", "Ancho de banda", "Ida y vuelta", "Decodificar"})
        EXPECT_TRUE(viewerShows(QString::fromUtf8(row), 1s)) << row;
    keepScreenshot(session_->rect, QStringLiteral("3-statistics"));

    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("Calidad")));
    const bool hidden = waitFor<bool>(10s, [&]() -> std::optional<bool> {
                            if (awaitWidget(label(QStringLiteral("Ancho de banda")), 0ms))
                                return std::nullopt;
                            return true;
                        }).has_value();
    keepScreenshot(session_->rect, QStringLiteral("4-hidden"));
    EXPECT_TRUE(hidden);
}

// The host's screen declared as two displays side by side: the session
// starts on the primary one, on the left, and its second toggle switches it
// to the one on the right.
TEST_F(SessionTools, TheDisplayTogglesSwitchTheSessionToTheHostsOtherDisplay) {
    ASSERT_EQ(declareMonitors(display(),
                              {{"IZQUIERDA", QRect(0, 0, 960, 1080)}, {"DERECHA", QRect(960, 0, 960, 1080)}}),
              "");
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const auto first = awaitWidget(button(QStringLiteral("Pantalla 1")));
    const auto second = awaitWidget(button(QStringLiteral("Pantalla 2")));
    ASSERT_TRUE(first && second) << "the toolbar offers no two displays";
    // Their tips: the host's names of its displays.
    EXPECT_EQ(first->description(), QStringLiteral("IZQUIERDA"));
    EXPECT_EQ(second->description(), QStringLiteral("DERECHA"));

    const auto showsBlocks = [&](bool wanted) {
        return waitFor<bool>(10s,
                             [&]() -> std::optional<bool> {
                                 desk_->paintBlocks();
                                 const bool shows =
                                     showsShrunkBlocks(desk_->grab(session_->rect), blocks_.size() / 2);
                                 if (shows != wanted) return std::nullopt;
                                 return true;
                             })
            .has_value();
    };
    desk_->moveBlocks(QPoint(screen_.width() - blocks_.width(), blocks_.y()));
    ASSERT_TRUE(showsBlocks(false)) << "the session does not show the left display";
    // The window fits the host's narrow display, so on this one shared screen
    // the host's sharing panel, always on top, can cover the toolbar's middle.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Pantalla 2")));
    EXPECT_TRUE(showsBlocks(true)) << "the session did not switch to the right display";
    keepScreenshot(screen_, QStringLiteral("3-right-display"));
}

// The host's screen declared as three displays, the viewer showing the
// third. When the host's user removes that one, the session moves to the
// first display: the toolbar lists the two left with the first one on, the
// picture shows it and a click in the picture lands where it shows. A
// display declared again and the first one made wider are followed too.
TEST_F(SessionTools, WhenTheShownDisplayIsRemovedPictureToolbarAndClicksMoveToTheFirstDisplay) {
    const QRect first(0, 0, 960, 1080);
    const DeclaredMonitor second{"SEGUNDA", QRect(960, 0, 480, 1080)};
    const DeclaredMonitor third{"TERCERA", QRect(1440, 0, 480, 1080)};
    ASSERT_EQ(declareMonitors(display(), {{"PRIMERA", first}, second, third}), "");
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    ASSERT_TRUE(showsDisplayToggles(
        {QStringLiteral("Pantalla 1*"), QStringLiteral("Pantalla 2"), QStringLiteral("Pantalla 3")}));
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Pantalla 3")));
    ASSERT_TRUE(showsDisplayToggles(
        {QStringLiteral("Pantalla 1"), QStringLiteral("Pantalla 2"), QStringLiteral("Pantalla 3*")}));
    keepScreenshot(screen_, QStringLiteral("3-third-display"));

    ASSERT_EQ(removeMonitor(display(), "TERCERA"), "");
    EXPECT_TRUE(showsDisplayToggles({QStringLiteral("Pantalla 1*"), QStringLiteral("Pantalla 2")}));

    // On the first display, where neither program puts a window. The
    // picture's x on the whole screen would lie on the second display.
    const QRect recorder(500, 850, 440, 220);
    desk_->showInputRecorder(recorder);
    const auto control = awaitWidget(button(QStringLiteral("Controlar")));
    ASSERT_TRUE(control) << "the session window has no control switch";
    if (!control->has(Accessible::State::checked)) desk_->click(control->extents().center());
    ASSERT_NO_FATAL_FAILURE(awaitControlAllowed());
    const QPoint target(200, 100);  // in the recorder
    ASSERT_NO_FATAL_FAILURE(clickInThePictureOf(first, recorder.topLeft() + target));
    const auto clicked = recordedClick(1);
    keepScreenshot(screen_, QStringLiteral("4-first-display-clicked"));
    ASSERT_TRUE(clicked) << "the click did not reach the window on the first display";
    // One pixel of the picture covers about one and a half of the display,
    // and the picture's place is found to a pixel or two.
    constexpr int tolerance = 10;
    EXPECT_LE((*clicked - target).manhattanLength(), tolerance)
        << "clicked at " << clicked->x() << "," << clicked->y();

    const QRect wider(0, 0, 1200, 1080);
    ASSERT_EQ(declareMonitors(display(), {{"PRIMERA", wider}, second, third}), "");
    EXPECT_TRUE(showsDisplayToggles(
        {QStringLiteral("Pantalla 1*"), QStringLiteral("Pantalla 2"), QStringLiteral("Pantalla 3")}));
    // The host's sharing panel, always on top, lies over the toolbar's middle.
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Calidad")));
    EXPECT_TRUE(viewerShows(QStringLiteral("1200×1080 · "), kFreshCapture))
        << "the picture is not of the wider display";
    ASSERT_NO_FATAL_FAILURE(press(QStringLiteral("Calidad")));
    ASSERT_NO_FATAL_FAILURE(clickInThePictureOf(wider, recorder.topLeft() + target));
    const auto clickedAgain = recordedClick(2);
    keepScreenshot(screen_, QStringLiteral("5-wider-display-clicked"));
    ASSERT_TRUE(clickedAgain) << "the click did not reach the window on the wider display";
    EXPECT_LE((*clickedAgain - target).manhattanLength(), tolerance)
        << "clicked at " << clickedAgain->x() << "," << clickedAgain->y();
}

// Both programs play and record through one private sound server.
class SessionSound : public SessionTools {
protected:
    void SetUp() override {
        const std::string error = pulse_.start();
        ASSERT_EQ(error, "");
        qputenv("PULSE_SERVER", QByteArray::fromStdString(pulse_.server()));
        SessionTools::SetUp();
    }

    void TearDown() override {
        SessionTools::TearDown();
        qunsetenv("PULSE_SERVER");
    }

    // Whether the viewer comes to have a playback stream on the sound server,
    // or to have none, as `playing` asks.
    bool viewerPlays(bool playing) const {
        const QString mark = QStringLiteral("application.process.id = \"%1\"").arg(viewer_->pid());
        return waitFor<bool>(
                   10s,
                   [&]() -> std::optional<bool> {
                       const auto sinkInputs = outputOf(
                           {.argv = {"pactl", "--server=" + pulse_.server(), "list", "sink-inputs"}}, 5s);
                       if (!sinkInputs) return std::nullopt;
                       const bool plays = QString::fromStdString(*sinkInputs).contains(mark);
                       if (plays != playing) return std::nullopt;
                       return true;
                   })
            .has_value();
    }

    client::audio::testing::PulseDaemon pulse_;
};

TEST_F(SessionSound, TheSoundToggleStartsAndStopsTheHostsSoundOnTheViewer) {
    ASSERT_NO_FATAL_FAILURE(startPrograms());
    ASSERT_NO_FATAL_FAILURE(openSession());
    const QString hear = QStringLiteral("Oír el sonido del otro equipo");
    const QString mute = QStringLiteral("Silenciar el sonido del otro equipo");

    ASSERT_NO_FATAL_FAILURE(click(hear));
    // The toggle turns over once the sound plays.
    EXPECT_TRUE(awaitWidget(button(mute))) << "the sound did not start";
    EXPECT_TRUE(viewerPlays(true)) << "the viewer plays nothing";
    keepScreenshot(session_->rect, QStringLiteral("3-sound-on"));

    ASSERT_NO_FATAL_FAILURE(click(mute));
    EXPECT_TRUE(awaitWidget(button(hear)));
    EXPECT_TRUE(viewerPlays(false)) << "the viewer still plays";
    keepScreenshot(session_->rect, QStringLiteral("4-sound-off"));
}

}  // namespace
}  // namespace ov::testing
