// The settings window over fakes of the host service and the model.

#include "app/settings/settings_window.hpp"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

#include "app/theme/palette.hpp"
#include "feed_fixture.hpp"
#include "login_item_fakes.hpp"
#include "settings_fakes.hpp"
#include "tests/kit/support/qstring_printer.hpp"

namespace ov::app {
namespace {

using namespace Qt::StringLiterals;

// Each test gets fresh fakes, and sets them up before calling window(). Members are built in the
// order declared, which matters twice: the settings file needs the folder's path, and updates
// takes the addresses of network, settings and user, so it comes last and is destroyed first.
class SettingsWindowTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // An INI file in the temporary folder, so that tests neither read nor change the settings of
    // whoever runs them.
    QSettings settings{folder.filePath(u"settings.ini"_s), QSettings::IniFormat};
    QNetworkAccessManager network;
    testing::RecordingUser user;
    testing::FakeHostSettings host;
    testing::FakeServerSetting server;
    testing::ScriptedLoginItem loginItem;
    Updates updates{BuildInfo{}, &network, &settings, &user};

    // Builds the window without showing it. The window gets pointers to the fixture's members, so
    // it must not outlive the test body. A test that needs an updater passes its own Updates,
    // which must live longer than the window as well.
    std::unique_ptr<SettingsWindow> window(Updates* with = nullptr,
                                           const QString& coreVersion = u"0.1.0 (protocolo 4)"_s) {
        return std::make_unique<SettingsWindow>(SettingsWindow::Parts{
            .host = &host,
            .server = &server,
            .loginItem = &loginItem,
            .updates = with ? with : &updates,
            .appVersion = u"dev (0)"_s,
            .coreVersion = coreVersion,
        });
    }
};

TEST_F(SettingsWindowTest, HostTogglesShowAndWriteTheHostSettings) {
    // One switch starts off, so the cases cover both directions: this one must write 1 where the
    // others write 0.
    host.audio = false;
    auto subject = window();
    const struct {
        QCheckBox* toggle;
        // A reference into the fake, so that the same entry reads the old value before the click
        // and the new one after it.
        const bool& value;
        const char* title;
        const char* write;
    } cases[] = {
        {subject->allowControlToggle(), host.control, "Permitir control de ratón y teclado",
         "allowControl=0"},
        {subject->receiveFilesToggle(), host.receive, "Permitir recibir archivos", "receiveFiles=0"},
        {subject->allowAudioToggle(), host.audio, "Permitir que oigan el sonido de este equipo",
         "allowAudio=1"},
        {subject->shareFilesToggle(), host.share, "Permitir que descarguen archivos de este equipo",
         "shareFiles=0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.toggle->text(), QString::fromUtf8(c.title));
        const bool before = c.value;
        EXPECT_EQ(c.toggle->isChecked(), before) << c.title;
        // Leaves only this click's write to compare, which also shows that a toggle writes its own
        // setting and no other.
        host.writes.clear();
        c.toggle->click();
        EXPECT_EQ(host.writes, QStringList{QString::fromLatin1(c.write)});
        EXPECT_EQ(c.value, !before);
        EXPECT_EQ(c.toggle->isChecked(), !before);
    }
}

// Receiving names the folder the host saves into as the desktop shows it.
TEST_F(SettingsWindowTest, ReceivingNamesTheFolderFilesAreSavedIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ana/Descargas/Orvane", "Lo que te envíen desde una sesión se guarda en Descargas › Orvane."},
        {"/home/ann/Downloads/Orvane", "Lo que te envíen desde una sesión se guarda en Downloads › Orvane."},
    };
    for (const auto& [folder, description] : cases) {
        // The folder is set first and a new window is built for each case.
        host.folder = QString::fromUtf8(folder);
        auto subject = window();
        QStringList texts;
        // The toggle's own title is a check box text and not a label, so the list holds the
        // description alone. Comparing whole lists also rules out a second label beside it.
        for (const QLabel* label : subject->receiveFilesToggle()->parentWidget()->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_EQ(texts, QStringList{QString::fromUtf8(description)});
    }
}

TEST_F(SettingsWindowTest, ChangesMadeElsewhereShowAfterOneRedraw) {
    auto subject = window();
    host.changeElsewhere(host.control, false);
    // The explicit qint64 matches the type of rate; a plain int literal would not compile with the
    // shared template type.
    host.changeElsewhere(host.rate, qint64{4'000'000});
    EXPECT_TRUE(subject->allowControlToggle()->isChecked());  // not yet: redraws are coalesced
    // Runs the redraw that was left pending, after which both changes are on display.
    QCoreApplication::processEvents();
    EXPECT_FALSE(subject->allowControlToggle()->isChecked());
    EXPECT_EQ(subject->qualityPicker()->currentText(), u"Ahorro de datos (4 Mbps)"_s);
    EXPECT_TRUE(host.writes.isEmpty());  // showing a value writes nothing back
}

TEST_F(SettingsWindowTest, TheQualityChoiceReachesTheHostAtOnce) {
    auto subject = window();
    QComboBox* picker = subject->qualityPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->currentText(), u"Equilibrada (12 Mbps)"_s);
    const struct {
        const char* option;
        qint64 bitrate;
    } cases[] = {
        {"Máxima (25 Mbps)", 25'000'000},
        {"Ahorro de datos (4 Mbps)", 4'000'000},
        {"Equilibrada (12 Mbps)", 12'000'000},
    };
    for (const auto& c : cases) {
        const int index = picker->findText(QString::fromUtf8(c.option));
        ASSERT_GE(index, 0) << c.option;
        // The signal is emitted by hand because setCurrentIndex would not emit activated, which Qt
        // keeps for choices made by the user. The emission does not move the picker's own index,
        // so the window has to go by the index it is passed.
        emit picker->activated(index);                // as the user's choice in the list does
        EXPECT_EQ(host.rate, c.bitrate) << c.option;  // without waiting for the event loop
    }
    // One write for each choice, in the order made: the choices cause no extra writes on the way.
    EXPECT_EQ(host.writes, (QStringList{u"bitrate=25000000"_s, u"bitrate=4000000"_s, u"bitrate=12000000"_s}));
}

TEST_F(SettingsWindowTest, ABitrateThatIsNoOptionSelectsNone) {
    // The options stand for 4, 12 and 25 million, so 8 million matches none of them.
    host.rate = 8'000'000;
    auto subject = window();
    // Index -1 is how a combo box says that nothing is selected. Picking the nearest option
    // instead would show a rate the host does not use.
    EXPECT_EQ(subject->qualityPicker()->currentIndex(), -1);
    EXPECT_EQ(host.rate, 8'000'000);
    EXPECT_TRUE(host.writes.isEmpty());
}

TEST_F(SettingsWindowTest, TheServerAddressIsCommittedOnlyOnReturnOrClose) {
    auto subject = window();
    subject->show();
    QLineEdit* field = subject->serverField();
    EXPECT_EQ(field->text(), u"https://orvane.example"_s);

    // With the old address selected, the first key typed replaces it.
    field->selectAll();
    QTest::keyClicks(field, u"https://otro.example"_s);
    EXPECT_TRUE(server.writes.isEmpty());  // keystrokes only edit the draft
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(server.writes, QStringList{u"https://otro.example"_s});
    // The draft now equals the address just written, so a second Return must not write it again.
    QTest::keyClick(field, Qt::Key_Return);  // nothing new to commit
    EXPECT_EQ(server.writes.size(), 1);

    QTest::keyClicks(field, u"/v2"_s);
    subject->close();
    EXPECT_EQ(server.writes, (QStringList{u"https://otro.example"_s, u"https://otro.example/v2"_s}));
}

TEST_F(SettingsWindowTest, ADraftThatNamesNoAddressIsRefusedWithTheFormExpectedUnderTheField) {
    const QString form =
        u"Escribe una dirección completa que empiece por https:// "
        u"(o por http:// si el servidor está en este equipo)."_s;
    const QString port = u"El puerto debe ser un número del 1 al 65535."_s;
    auto subject = window();
    // isVisible on a child is false for as long as its window is hidden, so the checks on the
    // message need the window shown.
    subject->show();
    QLineEdit* field = subject->serverField();
    QLabel* problem = subject->serverProblemLabel();
    EXPECT_FALSE(problem->isVisible());
    // The old text is deleted with a key of its own because one case is the empty draft: typing
    // nothing over a selection would leave the previous text in place.
    const auto replaceDraft = [&](const QString& text) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    };

    const std::pair<QString, QString> refused[] = {
        {u"127.0.0.1:8080"_s, form},           {u"localhost:8080"_s, form},
        {u"servidor.ejemplo"_s, form},         {u"ftp://x"_s, form},
        {u"http://remote.example"_s, form},    {QString(), form},
        {u"http://127.0.0.1:0/"_s, port},      {u"https://servidor.ejemplo:65536"_s, port},
        {u"http://remote.example:0/"_s, form},
    };
    for (const auto& [text, expected] : refused) {
        replaceDraft(text);
        // From the second case on, the message of the case before was showing until this edit, so
        // this checks that editing takes it away.
        EXPECT_FALSE(problem->isVisible()) << text.toStdString() << ": shown while editing";
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(problem->isVisible()) << text.toStdString();
        EXPECT_EQ(problem->text(), expected) << text.toStdString();
        EXPECT_EQ(field->text(), text);  // left to be mended
        // Both points are mapped to the window's coordinates, since label and field may have
        // different parents: the label's top must not lie above the field's bottom edge.
        EXPECT_GE(problem->mapTo(subject.get(), QPoint()).y(),
                  field->mapTo(subject.get(), QPoint(0, field->height())).y())
            << "the message is not under the field";
    }
    // The last refused draft is still in the field. Closing drops it without a write, and the next
    // show starts again from the model's address with no message.
    subject->close();
    EXPECT_TRUE(server.writes.isEmpty()) << server.writes.join(u' ').toStdString();
    subject->show();
    EXPECT_EQ(field->text(), u"https://orvane.example"_s);
    EXPECT_FALSE(problem->isVisible());

    // https anywhere, http on this computer.
    const QString accepted[] = {u"https://servidor.ejemplo"_s, u"http://127.0.0.1:8080"_s,
                                u"http://localhost:8080/"_s};
    for (const QString& text : accepted) {
        replaceDraft(text);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(problem->isVisible()) << text.toStdString();
    }
    EXPECT_EQ(server.writes, QStringList(std::begin(accepted), std::end(accepted)));
}

// Closed from the keyboard, wherever the focus is, the window commits its
// draft as any close does.
TEST_F(SettingsWindowTest, EscapeAndCtrlWCloseTheWindow) {
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const auto& keystroke : keys) {
        SCOPED_TRACE(keystroke.name);
        auto subject = window();
        subject->show();
        subject->activateWindow();
        // Activation is granted by the window system some time after the request, and shortcuts
        // such as Ctrl+W work only in the active window, so the keys must wait for it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(subject.get()));
        // A line edit and a combo box both handle keys of their own, so either could swallow the
        // keystroke before it reaches the window. The casts give the list one element type.
        for (QWidget* focus : {static_cast<QWidget*>(subject->serverField()),
                               static_cast<QWidget*>(subject->qualityPicker())}) {
            focus->setFocus();
            QTest::keyClick(focus, keystroke.key, keystroke.modifiers);
            EXPECT_FALSE(subject->isVisible()) << "focus on " << focus->metaObject()->className();
            // Shown again for the next focus, and after the last one for the draft below.
            subject->show();
            subject->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(subject.get()));
        }
        server.writes.clear();
        QTest::keyClicks(subject->serverField(), u"/v2"_s);
        // Read from the field and not spelled out, because the second keystroke's window starts
        // from the address that the first one committed to the shared fake.
        const QString draft = subject->serverField()->text();
        QTest::keyClick(subject->serverField(), keystroke.key, keystroke.modifiers);
        EXPECT_FALSE(subject->isVisible());
        EXPECT_EQ(server.writes, QStringList{draft});
    }
}

TEST_F(SettingsWindowTest, AnAddressWrittenOutsideThatNamesNoServerIsFlaggedWhenShown) {
    // Set directly in the field before the window exists, as an address would be that came from
    // elsewhere. It lacks a scheme, so it is no complete address.
    server.address = u"127.0.0.1:8080"_s;
    auto subject = window();
    subject->show();
    EXPECT_EQ(subject->serverField()->text(), u"127.0.0.1:8080"_s);
    // Here the message appears on showing, without a Return, since the text is the stored address
    // and not a draft in progress.
    EXPECT_TRUE(subject->serverProblemLabel()->isVisible());
    subject->close();
    // The user edited nothing, so closing must not write the faulty address back.
    EXPECT_TRUE(server.writes.isEmpty());
}

TEST_F(SettingsWindowTest, ReopenedTheFieldShowsTheModelsAddress) {
    auto subject = window();
    subject->show();
    subject->close();
    // Changed while the window is closed and holds no draft, so the next show has to take up the
    // new address.
    server.changeElsewhere(u"https://cambiado.example"_s);
    subject->show();
    EXPECT_EQ(subject->serverField()->text(), u"https://cambiado.example"_s);

    // A draft being edited is not overwritten by a change made elsewhere.
    QTest::keyClicks(subject->serverField(), u"/borrador"_s);
    server.changeElsewhere(u"https://tercero.example"_s);
    EXPECT_EQ(subject->serverField()->text(), u"https://cambiado.example/borrador"_s);
    EXPECT_TRUE(server.writes.isEmpty());
}

TEST_F(SettingsWindowTest, TheVersionLineShowsBothVersions) {
    auto subject = window();
    EXPECT_EQ(subject->versionLabel()->text(), u"dev (0) · núcleo 0.1.0 (protocolo 4)"_s);
}

TEST_F(SettingsWindowTest, InEnglish) {
    // The language is needed only while the window is built, as its texts are set then. It goes
    // back to Spanish at once because the environment belongs to the whole process and other tests
    // expect Spanish texts.
    qputenv("LANGUAGE", "en");
    auto subject = window();
    qputenv("LANGUAGE", "es");
    EXPECT_EQ(subject->windowTitle(), u"Settings"_s);
    EXPECT_EQ(subject->launchAtLogin()->toggle()->text(), u"Open Orvane when you log in"_s);
    EXPECT_EQ(subject->qualityPicker()->itemText(2), u"Maximum (25 Mbps)"_s);
    EXPECT_EQ(subject->versionLabel()->text(), u"dev (0) · core 0.1.0 (protocol 4)"_s);
}

// The engine names its version and protocol in Spanish; the line speaks the
// user's language, and an engine text of another form is shown as it came.
TEST_F(SettingsWindowTest, TheVersionLineNamesTheProtocolInTheUsersLanguage) {
    // The protocol is translated only when a number follows the word: "(protocolo 17)" becomes
    // "(protocol 17)" in English, while "(protocolo cuatro)" and a version without protocol pass
    // unchanged. The word for the core is translated in every case.
    const struct {
        const char* language;
        const char* engine;
        const char* shown;
    } cases[] = {
        {"en", "0.1.0 (protocolo 4)", "dev (0) · core 0.1.0 (protocol 4)"},
        {"en", "1.12.0-rc.2 (protocolo 17)", "dev (0) · core 1.12.0-rc.2 (protocol 17)"},
        {"en", "0.1.0", "dev (0) · core 0.1.0"},
        {"en", "0.1.0 (protocolo cuatro)", "dev (0) · core 0.1.0 (protocolo cuatro)"},
        {"es", "1.12.0-rc.2 (protocolo 17)", "dev (0) · núcleo 1.12.0-rc.2 (protocolo 17)"},
    };
    for (const auto& c : cases) {
        qputenv("LANGUAGE", c.language);
        auto subject = window(nullptr, QString::fromUtf8(c.engine));
        qputenv("LANGUAGE", "es");
        EXPECT_EQ(subject->versionLabel()->text(), QString::fromUtf8(c.shown))
            << c.language << " " << c.engine;
    }
}

TEST_F(SettingsWindowTest, WithoutUpdaterTheUpdateSectionIsOnlyANote) {
    auto subject = window();
    UpdatesSection* section = subject->updatesSection();
    // Without an updater these accessors return null, so callers have to check before using them.
    EXPECT_EQ(section->autoCheckToggle(), nullptr);
    EXPECT_EQ(section->checkNowButton(), nullptr);
    const QList<QLabel*> labels = section->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), u"Las actualizaciones automáticas solo funcionan en la app instalada."_s);
    // Check boxes and push buttons both derive from QAbstractButton, so this one search rules out
    // controls of either kind.
    EXPECT_TRUE(section->findChildren<QAbstractButton*>().isEmpty());
}

TEST_F(SettingsWindowTest, TheUpdateSectionOfAnInstalledCopy) {
    testing::FeedSigner signer;
    testing::FeedServer feed;
    // Stored before Updates is built, so that it starts from them. The pair is chosen to show that
    // the second switch can be on while the first disables it.
    settings.setValue(u"updates/automaticChecks"_s, false);
    settings.setValue(u"updates/automaticDownloads"_s, true);
    // The feed offers 2.1 (45), the very release that is running, so the check must end in "up to
    // date" and not in an offer.
    feed.serve(signer.sign(testing::announcement(u"2.1"_s, u"45"_s)));
    Updates installed({u"2.1"_s, u"45"_s, feed.address(), signer.publicKey()}, &network, &settings, &user);
    auto subject = window(&installed);
    UpdatesSection* section = subject->updatesSection();
    ASSERT_NE(section->autoCheckToggle(), nullptr);
    EXPECT_FALSE(section->autoCheckToggle()->isChecked());
    // Off while automatic checks are off, and it keeps its value.
    EXPECT_TRUE(section->autoInstallToggle()->isChecked());
    EXPECT_FALSE(section->autoInstallToggle()->isEnabled());
    section->autoCheckToggle()->click();
    EXPECT_TRUE(installed.controller()->automaticallyChecks());
    EXPECT_TRUE(section->autoInstallToggle()->isEnabled());
    EXPECT_TRUE(section->autoInstallToggle()->isChecked());
    section->autoInstallToggle()->click();
    EXPECT_FALSE(installed.controller()->automaticallyDownloads());

    // Before the first check only the button stands in its row.
    EXPECT_TRUE(section->lastCheckLabel()->isHidden());
    QPushButton* checkNow = section->checkNowButton();
    EXPECT_EQ(checkNow->text(), u"Buscar ahora"_s);
    EXPECT_TRUE(checkNow->isEnabled());
    // Connected before the click, so that the signal cannot come before anyone listens.
    QSignalSpy checked(installed.controller(), &Updater::lastCheckChanged);
    checkNow->click();
    EXPECT_FALSE(checkNow->isEnabled());  // while a check runs
    // Waiting runs the event loop, which the network reply needs, for at most five seconds. The
    // checks below read the result, so the test stops here if none came.
    ASSERT_TRUE(checked.wait(5000));
    EXPECT_TRUE(checkNow->isEnabled());
    // Automatic checks were switched on above, yet the click must account for the only request.
    EXPECT_EQ(feed.requests(), 1);
    EXPECT_EQ(user.upToDates, QStringList{u"2.1"_s});
    EXPECT_FALSE(section->lastCheckLabel()->isHidden());
    EXPECT_TRUE(section->lastCheckLabel()->text().startsWith(u"Última comprobación: "_s))
        << section->lastCheckLabel()->text().toStdString();
}

TEST_F(SettingsWindowTest, TheWindowIsKeptAsAnImage) {
    // An installed copy, after a failed change of launch at login.
    settings.setValue(u"updates/automaticChecks"_s, false);  // no traffic
    Updates installed({u"2.1"_s, u"45"_s, QUrl(u"https://127.0.0.1:1/feed.json"_s)}, &network, &settings,
                      &user);
    auto subject = window(&installed);
    subject->show();
    // Has to be set before the click, which then fails and brings up the error line.
    loginItem.failure = u"Permiso denegado"_s;
    subject->launchAtLogin()->toggle()->click();
    ASSERT_FALSE(subject->launchAtLogin()->errorLabel()->isHidden());
    QCoreApplication::processEvents();  // the window grows for the error line
    const QImage image = subject->grab().toImage();
    // Saving an image does not create missing folders.
    QDir().mkpath(QStringLiteral(OV_SETTINGS_ARTEFACT_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(OV_SETTINGS_ARTEFACT_DIR "/settings-window.png")));
    // The image is measured in device pixels and kWidth in logical ones: at a ratio of 2 the image
    // is twice as wide.
    EXPECT_EQ(image.width(), SettingsWindow::kWidth * image.devicePixelRatio());
    // No wrapped text is cut short, and the last line is on the image.
    for (const QLabel* label : subject->findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->wordWrap()) continue;
        // heightForWidth gives the height the wrapped text needs at the label's present width;
        // anything less would cut off lines.
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    const QPoint versionAt = subject->versionLabel()->mapTo(subject.get(), QPoint(0, 0));
    EXPECT_LT(versionAt.y() + subject->versionLabel()->height(), image.height());
    // The cards are filled with the control background.
    const QPoint inCard = subject->serverField()->mapTo(subject.get(), QPoint(-6, 0));
    EXPECT_EQ(image.pixelColor(inCard).rgb(), controlBackground(subject->palette()).rgb());
}

}  // namespace
}  // namespace ov::app
