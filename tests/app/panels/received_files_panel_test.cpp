// The received-files panel: showing received files in the file manager,
// closing its rows, and its notices ending by themselves.
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include "app/panels/received_files_view.hpp"
#include "tests/app/panels/panel_rig.hpp"

namespace ov::app::testing {

// Stands in for the desktop's file manager on the tests' private bus and
// keeps the items and folders it was asked to show. It answers each request
// with success, or with an error while `failing`.
class FakeFileManager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager()
        : bus_(QDBusConnection::connectToBus(QString::fromUtf8(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                             QStringLiteral("file-manager"))) {
        registered_ = bus_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                          QDBusConnection::ExportAllSlots) &&
                      bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~FakeFileManager() override {
        // Out of reach of the bus's thread, which reads the objects
        // registered on it, before it goes.
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }

    bool registered() const { return registered_; }
    // Gives up its name on the bus: no file manager answers there any more.
    bool leave() { return bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1")); }

    QList<QStringList> shown;
    QList<QStringList> shownFolders;
    bool failing = false;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { answer(shown, uris); }
    void ShowFolders(const QStringList& uris, const QString&) { answer(shownFolders, uris); }

private:
    void answer(QList<QStringList>& requests, const QStringList& uris) {
        requests << uris;
        if (failing) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("No se puede mostrar"));
        }
    }

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

QString uri(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

bool touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

class ReceivedFilesPanel : public OnlinePanelsTest {
protected:
    void SetUp() override {
        OnlinePanelsTest::SetUp();
        ASSERT_TRUE(fileManager.registered());
        ASSERT_TRUE(QDir().mkpath(folder));
    }

    void received(const QString& where, std::vector<std::string> names) {
        rig.engine().onFilesReceived(where.toStdString(), std::move(names));
        PanelRig::deliver();
    }
    void downloaded(std::vector<std::string> names) {
        rig.engine().onFilesDownloaded(std::move(names));
        PanelRig::deliver();
    }

    ReceivedFilesView* view() { return viewOf<ReceivedFilesView>(rig.panels().receivedFiles()); }
    bool panelShown() { return rig.panels().receivedFiles().isVisible(); }

    FakeFileManager fileManager;
    const QString folder = HostService::filesFolder();
};

TEST_F(ReceivedFilesPanel, ShowsInTheFileManagerOnlyReceivedFilesInsideTheFilesFolder) {
    ASSERT_TRUE(touch(folder + QStringLiteral("/informe.pdf")));
    ASSERT_TRUE(touch(folder + QStringLiteral("/fotos de julio.zip")));
    // Beside the files folder, where a viewer's name must not lead.
    ASSERT_TRUE(touch(folder + QStringLiteral("/../secreto.txt")));
    const QString elsewhere = rig.folder.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(touch(elsewhere + QStringLiteral("/informe.pdf")));

    // A folder outside the files folder: nothing is shown.
    received(elsewhere, {"informe.pdf"});
    ASSERT_TRUE(panelShown());
    QTest::mouseClick(view()->revealButton(), Qt::LeftButton);
    EXPECT_FALSE(panelShown());

    received(folder, {"informe.pdf", "../secreto.txt", "fotos de julio.zip", "borrado.txt", ".."});
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(view()->receivedTitle()->text(), isolated(u"Alguien"_s) + u" te ha enviado 5 archivos"_s);
    QTest::mouseClick(view()->revealButton(), Qt::LeftButton);
    // The bus keeps the order of one sender's calls: the first call to arrive is this one.
    ASSERT_TRUE(eventually([&] { return !fileManager.shown.isEmpty(); }));
    const QString canonical = QDir(folder).canonicalPath();
    EXPECT_EQ(fileManager.shown.first(),
              (QStringList{uri(canonical + QStringLiteral("/informe.pdf")),
                           uri(canonical + QStringLiteral("/fotos de julio.zip"))}));
    EXPECT_EQ(fileManager.shown.size(), 1);
    // The file manager's answer ends their notice.
    EXPECT_TRUE(eventually([&] { return !rig.host().received(); }));
    EXPECT_FALSE(panelShown());
}

// The row names the folder the files went to as the desktop shows it (the
// tests' home names no download folder: "Downloads"); where nothing opens
// folders, showing them says so and where they are instead of going.
TEST_F(ReceivedFilesPanel, NamesTheFolderTheFilesAreInAndWhereWhenItCannotBeOpened) {
    ASSERT_TRUE(touch(folder + QStringLiteral("/informe.pdf")));
    received(folder, {"informe.pdf"});
    ASSERT_TRUE(panelShown());
    EXPECT_EQ(view()->receivedPlace()->text(), QStringLiteral("En Downloads › Orvane"));

    rig.desktopShowsFiles = false;
    QTest::mouseClick(view()->revealButton(), Qt::LeftButton);
    ASSERT_TRUE(panelShown());
    ASSERT_TRUE(eventually([&] { return !view()->revealButton()->isVisibleTo(view()); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panels().receivedFiles().window()));
    PanelRig::deliver();
    const QString place = view()->receivedPlace()->text().replace(u'\n', u' ');
    EXPECT_TRUE(place.startsWith(QStringLiteral("No se ha podido abrir la carpeta. Está en /")))
        << place.toStdString();
    EXPECT_TRUE(place.endsWith(QStringLiteral("Downloads/Orvane"))) << place.toStdString();
    expectRoomForEveryText(*rig.panels().receivedFiles().window());
    keep(rig.panels().receivedFiles().window()->grab().toImage(),
         QStringLiteral("received-files-folder-unopened"));
    EXPECT_TRUE(fileManager.shown.isEmpty());
}

// Only the file manager's answer ends the notice: where no file manager
// owns its name on the bus, or where it answers with an error, the notice
// stays and says where the files are.
TEST_F(ReceivedFilesPanel, TheNoticeEndsOnlyWhenTheFileManagerSaysItShowedTheFiles) {
    ASSERT_TRUE(touch(folder + QStringLiteral("/informe.pdf")));
    enum class Desktop { answers, fails, absent };
    struct Case {
        const char* name;
        Desktop desktop;
        // Names of the batch; none of them there: the folder is shown instead.
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"shows the files", Desktop::answers, {"informe.pdf"}},
        {"shows the folder of files gone", Desktop::answers, {"borrado.txt"}},
        {"fails to show the files", Desktop::fails, {"informe.pdf"}},
        {"fails to show the folder", Desktop::fails, {"borrado.txt"}},
        {"has no file manager", Desktop::absent, {"informe.pdf"}},
    };
    const QString canonical = QDir(folder).canonicalPath();
    for (const Case& c : cases) {
        fileManager.failing = c.desktop == Desktop::fails;
        if (c.desktop == Desktop::absent) {
            ASSERT_TRUE(fileManager.leave());
        }
        fileManager.shown.clear();
        fileManager.shownFolders.clear();
        received(folder, c.names);
        ASSERT_TRUE(panelShown()) << c.name;
        QTest::mouseClick(view()->revealButton(), Qt::LeftButton);

        if (c.desktop == Desktop::answers) {
            EXPECT_TRUE(eventually([&] { return !rig.host().received(); })) << c.name;
            EXPECT_FALSE(panelShown()) << c.name;
        } else {
            EXPECT_TRUE(eventually([&] { return !view()->revealButton()->isVisibleTo(view()); })) << c.name;
            EXPECT_TRUE(panelShown()) << c.name;
            const QString place = view()->receivedPlace()->text().replace(u'\n', u' ');
            EXPECT_TRUE(place.startsWith(QStringLiteral("No se ha podido abrir la carpeta. Está en /")))
                << c.name << ": " << place.toStdString();
            EXPECT_TRUE(place.endsWith(QStringLiteral("Downloads/Orvane")))
                << c.name << ": " << place.toStdString();
        }
        if (c.desktop == Desktop::absent) {
            EXPECT_TRUE(fileManager.shown.isEmpty() && fileManager.shownFolders.isEmpty()) << c.name;
        } else if (c.names.front() == "informe.pdf") {
            EXPECT_EQ(fileManager.shown,
                      QList<QStringList>{{uri(canonical + QStringLiteral("/informe.pdf"))}})
                << c.name;
        } else {
            EXPECT_EQ(fileManager.shownFolders, QList<QStringList>{{uri(folder)}}) << c.name;
        }
        if (c.desktop == Desktop::absent) {
            QWidget& window = *rig.panels().receivedFiles().window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            PanelRig::deliver();
            expectRoomForEveryText(window);
            keep(window.grab().toImage(), QStringLiteral("received-files-no-file-manager"));
        }
        rig.host().closeReceived();
    }
}

// A file the viewer sent that did not fit on the disk is told with the room
// it needs there, in the user's language, until closed or its time is up.
TEST_F(ReceivedFilesPanel, AFileRefusedForRoomIsToldWithTheRoomItNeeds) {
    struct Case {
        const char* language;
        QString title;
        QString room;
    };
    // An empty file on a disk below the 64 MiB kept free.
    const Case cases[] = {
        {"es",
         isolated(u"Alguien"_s) +
             u" ha intentado enviarte un archivo, pero no cabe en el disco de este equipo"_s,
         QStringLiteral("Hacen falta 67,1 MB libres (Orvane siempre deja algo de espacio libre)")},
        {"en",
         isolated(u"Someone"_s) + u" tried to send you a file, but it does not fit on this computer's disk"_s,
         QStringLiteral("67.1 MB must be free (Orvane always leaves some space free)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        qputenv("LANGUAGE", c.language);
        rig.engine().onError("No queda espacio en el disco de este equipo: 67108864");
        PanelRig::deliver();
        ASSERT_TRUE(panelShown());
        EXPECT_TRUE(view()->refusedRow()->isVisibleTo(view()));
        EXPECT_FALSE(view()->receivedRow()->isVisibleTo(view()));
        EXPECT_EQ(view()->refusedTitle()->text().replace(u'\n', u' '), c.title);
        EXPECT_EQ(view()->refusedRoom()->text(), c.room);
        if (c.language == std::string_view("es")) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panels().receivedFiles().window()));
            expectRoomForEveryText(*rig.panels().receivedFiles().window());
            QTest::mouseClick(view()->closeRefusedButton(), Qt::LeftButton);
            EXPECT_FALSE(rig.host().refused());
            EXPECT_FALSE(panelShown());
        } else {
            rig.clock.advance(HostService::noticeTimeoutDelay);
            EXPECT_FALSE(panelShown());
        }
    }
    qputenv("LANGUAGE", "es");
}

TEST_F(ReceivedFilesPanel, EachNoticeEndsTwentySecondsAfterItCame) {
    received(folder, {"informe.pdf"});
    EXPECT_EQ(view()->receivedTitle()->text(),
              isolated(u"Alguien"_s) + u" te ha enviado «"_s + isolated(u"informe.pdf"_s) + u"»"_s);
    rig.clock.advance(10s);
    // A new batch starts its twenty seconds again.
    received(folder, {"uno.txt", "dos.txt"});
    rig.clock.advance(HostService::noticeTimeoutDelay - 1ms);
    EXPECT_TRUE(panelShown());
    EXPECT_EQ(view()->receivedTitle()->text(), isolated(u"Alguien"_s) + u" te ha enviado 2 archivos"_s);
    rig.clock.advance(1ms);
    EXPECT_FALSE(panelShown());
}

TEST_F(ReceivedFilesPanel, ClosingOneRowLeavesTheOtherAndNeverComesBack) {
    received(folder, {"informe.pdf"});
    downloaded({"presupuesto.pdf", "inventario.xlsx"});
    ASSERT_TRUE(panelShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panels().receivedFiles().window()));
    const int bothRows = rig.panels().receivedFiles().window()->height();
    expectRoomForEveryText(*rig.panels().receivedFiles().window());
    keep(rig.panels().receivedFiles().window()->grab().toImage(), QStringLiteral("received-files-both-rows"));
    EXPECT_TRUE(view()->divider()->isVisibleTo(view()));
    EXPECT_EQ(view()->downloadedTitle()->text(),
              isolated(u"Alguien"_s) + u" ha descargado 2 archivos de este equipo"_s);
    EXPECT_EQ(view()->downloadedNames()->text(),
              isolated(u"presupuesto.pdf"_s) + u", "_s + isolated(u"inventario.xlsx"_s));

    QTest::mouseClick(view()->closeReceivedButton(), Qt::LeftButton);
    EXPECT_FALSE(rig.host().received());
    ASSERT_TRUE(panelShown());
    EXPECT_FALSE(view()->receivedRow()->isVisibleTo(view()));
    EXPECT_FALSE(view()->divider()->isVisibleTo(view()));
    EXPECT_TRUE(view()->downloadedRow()->isVisibleTo(view()));
    EXPECT_LT(rig.panels().receivedFiles().window()->height(), bothRows);

    QTest::mouseClick(view()->closeDownloadedButton(), Qt::LeftButton);
    EXPECT_FALSE(panelShown());
    // The closed notices' time-outs would have fired here: nothing comes back.
    rig.clock.advance(HostService::noticeTimeoutDelay);
    EXPECT_FALSE(panelShown());
    EXPECT_FALSE(rig.host().received());
    EXPECT_FALSE(rig.host().downloaded());
}

}  // namespace
}  // namespace ov::app::testing

#include "received_files_panel_test.moc"
