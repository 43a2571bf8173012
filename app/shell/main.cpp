// Orvane: the program a user starts.
#include <QApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "app/shell/appearance.hpp"
#include "app/shell/application.hpp"
#include "app/shell/demo_mode.hpp"
#include "app/shell/quit_signals.hpp"
#include "app/shell/silent_instance.hpp"
#include "app/shell/single_instance.hpp"
#include "kit/l10n/localisation.hpp"

namespace {

// How long a quit waits for the work left on the pool.
constexpr std::chrono::milliseconds poolWorkGrace{1000};

}  // namespace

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

    // One program per profile: a second start shows the first one's home
    // window, or takes the profile over from one that is ending.
    const QString profile = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    SingleInstance::Claim claim = SingleInstance::claim(profile);
    if (!claim.instance) {
        if (claim.otherAnswered) return 0;
        tellOtherInstanceDoesNotAnswer(profile, claim.otherProcess);
        return 1;
    }
    std::unique_ptr<SingleInstance> instance = std::move(claim.instance);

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
    // Work left on the pool (engine calls, reads of the system) ends before
    // the process does, unless a call still waits on the network after the
    // grace: the process then leaves at once, past every destructor (the
    // application's own would wait for the pool), so that nothing the call
    // uses goes while it runs. The profile is let go first; the engine's
    // quick-exit handler removes the partial files of transfers under way.
    if (!QThreadPool::globalInstance()->waitForDone(int(poolWorkGrace.count()))) {
        std::fputs(
            "Orvane: quitting without waiting longer for work still running, such as a call to the server\n",
            stderr);
        instance.reset();
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    return status;
}
