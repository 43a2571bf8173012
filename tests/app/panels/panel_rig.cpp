#include "tests/app/panels/panel_rig.hpp"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>

#include "tests/support/memory_keychain.hpp"

namespace ov::app::testing {
namespace {

// The desktop's file revealer, on a desktop that may have nothing to show
// files with.
class DesktopRevealer final : public FileRevealer {
public:
    // Keeps a reference to the flag, not its value, so a test can change the desktop after the
    // service was built. The flag must outlive the revealer.
    explicit DesktopRevealer(const bool& present) : present_(present) {}

    QCoro::Task<bool> reveal(QStringList files) override {
        // Answers false without asking the real revealer, as a desktop does that has nothing to
        // show files with.
        if (!present_) co_return false;
        co_return co_await desktop_->reveal(std::move(files));
    }
    QCoro::Task<bool> openFolder(QString folder) override {
        if (!present_) co_return false;
        co_return co_await desktop_->openFolder(std::move(folder));
    }

private:
    const bool& present_;
    std::unique_ptr<FileRevealer> desktop_ = makeDesktopFileRevealer();
};

}  // namespace

PanelRig::PanelRig() {
    HostServiceParts parts{.clock = clock,
                           .settings = settings,
                           .keychain = std::make_shared<MemoryKeychain>(),
                           .clipboard = *QGuiApplication::clipboard(),
                           .makeHost =
                               [this](std::shared_ptr<bindings::HostDelegate> delegate) {
                                   auto host = std::make_shared<FakeEngineHost>(std::move(delegate));
                                   // Set before the service receives the host, so that its very
                                   // first start already waits.
                                   host->waitForRelease = nextStartWaits;
                                   // The rig shares ownership, so a test can still read the calls
                                   // of a host the service has replaced.
                                   fakes.push_back(host);
                                   return host;
                               },
                           .makeEncoder = encoders.factory(),
                           .panels = relay,
                           .revealer = std::make_shared<DesktopRevealer>(desktopShowsFiles),
                           .sound = std::make_shared<CountingSound>()};
    service = std::make_unique<HostService>(std::move(parts));
    floating = std::make_shared<FloatingPanels>(*service);
    relay->install(floating);
}

PanelRig::~PanelRig() {
    // The panels read the service: they go first.
    relay->install(std::make_shared<NoHostPanels>());
    floating.reset();
    service.reset();
    // The service's cancelled waits end on posted events that still use
    // the clock's timers: they run before the clock goes.
    deliver();
}

// Delivers what is already posted, then the window system's events, and then whatever those two
// rounds posted in turn.
void PanelRig::deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

void OnlinePanelsTest::SetUp() {
    rig.host().start(local.client(), identity);
    ASSERT_TRUE(eventually([&] { return rig.host().state() == HostState::online(); }));
}

void OnlinePanelsTest::incoming(const std::string& id, const std::string& label) {
    rig.engine().onIncoming(id, label, false);
    PanelRig::deliver();
}

void OnlinePanelsTest::connected(bool direct) {
    // The session is always s1, so a test that wants a request before it uses that id.
    rig.engine().onViewerConnected("s1", direct, "123 456", {bindings::VideoCodec::h264});
    PanelRig::deliver();
}

void keep(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(OV_PANELS_ARTEFACT_DIR));
    image.save(QStringLiteral(OV_PANELS_ARTEFACT_DIR "/") + name + QStringLiteral(".png"));
}

// A wrapped label is short of room when its height is less than its text needs at the present
// width; a label on one line is short when it is narrower than its size hint.
void expectRoomForEveryText(const QWidget& panel) {
    for (const QLabel* label : panel.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&panel)) continue;
        if (label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }
}

QStringList visibleTexts(const QWidget& widget) {
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>()) {
        // Empty labels are left out, so the list holds only what a user could read.
        if (label->isVisibleTo(&widget) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
}

}  // namespace ov::app::testing
