#include "testing/glass/glass_screen.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QObject>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <utility>

#include "kit/frames/host_clock.hpp"
#include "kit/queue/sanitizer_hand_off.hpp"
#include "testing/glass/frame_number_code.hpp"
#include "testing/glass/wire_frames.hpp"

namespace ov::testing {
namespace {

// Paints the watched widget itself when a paint event comes, then tells
// `after`: the instant a picture is finished on screen, which Qt offers no
// signal for.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(std::function<void()> after) : after_(std::move(after)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        // Filters run in front of event(), not inside it: no second call here.
        const bool handled = watched->event(event);
        after_();
        return handled;
    }

private:
    std::function<void()> after_;
};

}  // namespace

GlassScreen::GlassScreen(std::function<void(const PaintedFrame&)> on_painted,
                         std::function<void()> on_need_keyframe,
                         std::function<void(const kit::DecodedFrame&, const PaintedFrame&)> on_decoded)
    : on_painted_(std::move(on_painted)),
      on_decoded_(std::move(on_decoded)),
      sink_(nullptr, kit::FrameSink::Renderer::automatic),
      paint_watch_(std::make_unique<PaintWatch>([this] { painted(); })) {
    if (auto* view = sink_.findChild<QWidget*>()) view->installEventFilter(paint_watch_.get());
    receiver_.setOnNeedKeyframe(std::move(on_need_keyframe));
    receiver_.setOnDecoded([this](const kit::DecodedFrame& frame) { decoded(frame); });
}

GlassScreen::~GlassScreen() {
    receiver_.setOnDecoded({});
    receiver_.setOnNeedKeyframe({});
}

bool GlassScreen::show(QSize size) {
    // No window manager runs here to carry out a full-screen request.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    sink_.setGeometry(size.isEmpty() ? screen : QRect(screen.topLeft(), size));
    sink_.show();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (sink_.windowHandle() == nullptr || !sink_.windowHandle()->isExposed()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

void GlassScreen::receive(proto::VideoFrame frame) {
    const std::uint64_t arrived = kit::HostClock::now();
    {
        std::lock_guard lock(mutex_);
        captured_[frame.sequence] = frame.capture_us * 1000;
    }
    receiver_.receive(kit_frame(std::move(frame), arrived));
}

void GlassScreen::decoded(const kit::DecodedFrame& frame) {
    const kit::PixelBuffer& picture = frame.pixelBuffer;
    PaintedFrame record;
    record.sequence = frame.source.sequence;
    record.number =
        frame_number_code::read(picture.plane(0), picture.stride(0), picture.width(), picture.height());
    record.arrived = frame.source.arrivalTime;
    record.decoded = frame.decodedTime;
    {
        std::lock_guard lock(mutex_);
        const auto found = captured_.find(record.sequence);
        if (found != captured_.end()) record.captured = found->second;
        // Frames the receiver dropped are never decoded.
        captured_.erase(captured_.begin(), captured_.upper_bound(record.sequence));
    }
    if (on_decoded_) on_decoded_(frame, record);
    // On the GUI thread, the sink's own queued hand-over of the picture to
    // its view runs at once after the enqueue: from then on, the next paint
    // is known to show this picture.
    kit::HandedOverCall show([this, picture, record] {
        sink_.enqueue(picture);
        QCoreApplication::sendPostedEvents(&sink_, QEvent::MetaCall);
        pending_ = record;
    });
    QMetaObject::invokeMethod(&sink_, std::move(show), Qt::QueuedConnection);
}

void GlassScreen::painted() {
    std::optional<PaintedFrame> record = std::exchange(pending_, std::nullopt);
    if (!record) return;  // a paint of a picture already reported, or of none
    record->painted = kit::HostClock::now();
    on_painted_(*record);
}

}  // namespace ov::testing
