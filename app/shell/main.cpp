// Orvane: the program a user starts.
#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstdio>
#include <memory>

#include "app/shell/appearance.hpp"
#include "app/shell/application.hpp"
#include "app/shell/demo_mode.hpp"
#include "app/shell/quit_signals.hpp"
#include "app/shell/single_instance.hpp"
#include "kit/l10n/localisation.hpp"

int main(int argc, char** argv) {
    using namespace ov::app;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Orvane needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n", stderr);
        return 1;
    }
    QApplication::setOrganizationName(QStringLiteral("Orvane"));
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setDesktopFileName(QStringLiteral("orvane"));
    QApplication application(argc, argv);

    // One program per profile: a second start shows the first one's home window.
    const auto instance =
        SingleInstance::claim(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    if (!instance) return 0;

    // Numbers and dates written with QLocale() follow the interface's language.
    QLocale::setDefault(ov::kit::appLocale());

    const DemoMode& demo = DemoMode::current();
    installAppearance(application, demo);
    QApplication::setWindowIcon(applicationIcon());

    int status = 0;
    {
        QSettings settings;
        Application orvane(demo, settings);
        QObject::connect(instance.get(), &SingleInstance::activationRequested, &orvane,
                         [&orvane] { orvane.scenes().openHome(); });
        // A logout, `kill` or Ctrl+C quits as the tray's Quit does.
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, &orvane, &Application::quit);
        orvane.launch();
        status = QApplication::exec();
    }
    // Work the engine objects left on the pool ends before the process does.
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
