// Latency of remote input inside one process: from a Qt event reaching the
// remote input view to the X event the injector makes of it arriving at a
// window of the X server. The view's records go to the injector on an
// injection queue, as on a host; the view is on Qt's offscreen platform and
// the X server is a private Xvfb. Pointer moves and key presses alternate.
// Prints one JSON line: input_ms_p50, input_ms_p95 and the sample count.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/x_input_receiver.hpp"
#include "kit/input/input_injector.hpp"
#include "kit/input/remote_input_view.hpp"
#include "kit/queue/serial_queue.hpp"
#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSamples = 2000;
constexpr int kKeyA = 38;  // X's key code of A, as Xvfb numbers keys

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

int run(const std::string& xDisplay) {
    const auto receiver = bench::XInputReceiver::open(xDisplay);
    if (!receiver) {
        std::fprintf(stderr, "bench_input: cannot open %s\n", xDisplay.c_str());
        return 1;
    }
    auto injector = std::make_shared<InputInjector>(0, xDisplay);
    SerialQueue injection("orvane.inject");

    RemoteInputView view(XKeyMap::fromEvdevNumbering());
    view.setOnInput([&injection, injector](const RemoteInput& input) {
        injection.async([injector, input] { injector->handle(input); });
    });
    view.resize(1280, 720);
    view.setVideoSize({1280, 720});
    view.show();
    view.activateWindow();
    if (!QTest::qWaitForWindowActive(&view)) {
        std::fprintf(stderr, "bench_input: the view's window did not become active\n");
        return 1;
    }
    view.setFocus();

    std::vector<double> latencies;
    latencies.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const auto start = Clock::now();
        if (i % 2 == 0) {
            const QPointF at(100 + (i / 2) % 1000, 300);
            QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(&view, &move);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, kKeyA, 0, 0, "a");
            QCoreApplication::sendEvent(&view, &press);
        }
        receiver->waitForInput();
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (i % 2 == 1) {
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, kKeyA, 0, 0, "a");
            QCoreApplication::sendEvent(&view, &release);
        }
    }
    injection.sync([injector] { injector->releaseAll(); });
    injection.stop();

    std::printf("{\"name\":\"input\",\"samples\":%d,\"input_ms_p50\":%.3f,\"input_ms_p95\":%.3f}\n", kSamples,
                percentile(latencies, 0.50), percentile(latencies, 0.95));
    return 0;
}

}  // namespace
}  // namespace ov::kit

int main(int argc, char** argv) {
    std::string error;
    const auto server = ov::kit::testing::XvfbServer::start(error);
    if (!server) {
        std::fprintf(stderr, "bench_input: %s\n", error.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return ov::kit::run(server->display());
}
