/*
 * Plays the source's side of one XDND drag. dropFiles() connects, takes the drag's selection
 * through a DragSource, sends enter and position, and waits for the status; a refusal is answered
 * with a leave, an acceptance with the drop and a wait for the finish. The files' URLs don't
 * travel in these messages: the target asks for them through the selection, and awaitMessage()
 * answers, so requests are served only while dropFiles() waits.
 */
#include "tests/e2e/x_drop.hpp"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

// Xlib after Qt: its macros would clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <optional>

namespace ov::testing {
namespace {

constexpr long kVersion = 5;

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The source's side of one drag: its window owns the drag's selection and
// answers the target's requests for the data while it waits for a reply.
class DragSource {
public:
    // The window is never mapped: it only owns the selection and receives the target's replies.
    // XSync makes the server handle both requests before the first message goes out, so a target
    // that asks for the data at once finds an owner.
    DragSource(Display* x, Window target, QByteArray uriList)
        : x_(x), target_(target), uriList_(std::move(uriList)) {
        window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(x_, atom("XdndSelection"), window_, CurrentTime);
        XSync(x_, False);
    }
    // Destroying the window also gives up the selection. The connection must still be open here,
    // as it is because dropFiles() declares it before the source.
    ~DragSource() {
        XDestroyWindow(x_, window_);
        XSync(x_, False);
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    Atom atom(const char* name) const { return XInternAtom(x_, name, False); }

    // Sends the message `type` to the target, its first item naming this window.
    void send(const char* type, long second, long third, long fourth, long fifth) {
        XEvent event;
        std::memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = target_;
        event.xclient.message_type = atom(type);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window_);
        event.xclient.data.l[1] = second;
        event.xclient.data.l[2] = third;
        event.xclient.data.l[3] = fourth;
        event.xclient.data.l[4] = fifth;
        XSendEvent(x_, target_, False, NoEventMask, &event);
        // False keeps the queued events; True would discard a reply awaitMessage() has yet to
        // read.
        XSync(x_, False);
    }

    // The target's next message of `type`, serving requests for the data
    // meanwhile; nothing when none comes by `deadline`.
    std::optional<XClientMessageEvent> awaitMessage(const char* type, const QDeadlineTimer& deadline) {
        const Atom wanted = atom(type);
        for (;;) {
            // The queue is emptied before the deadline is checked, so a message already here
            // counts even when time is up. Other messages are dropped; events behind the wanted
            // one stay queued for the next call.
            while (XPending(x_)) {
                XEvent event;
                XNextEvent(x_, &event);
                if (event.type == SelectionRequest) serve(event.xselectionrequest);
                if (event.type == ClientMessage && event.xclient.message_type == wanted) return event.xclient;
            }
            if (deadline.hasExpired()) return std::nullopt;
            QThread::msleep(10);
        }
    }

private:
    void serve(const XSelectionRequestEvent& request) {
        XEvent reply;
        std::memset(&reply, 0, sizeof reply);
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor it was refused, and stays for any other type or when no
        // property was named.
        reply.xselection.property = None;
        if (request.target == atom("text/uri-list") && request.property != None) {
            XChangeProperty(x_, request.requestor, request.property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList_.constData()),
                            static_cast<int>(uriList_.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(x_, request.requestor, False, NoEventMask, &reply);
        XSync(x_, False);
    }

    Display* x_;
    Window target_;
    Window window_ = None;
    QByteArray uriList_;
};

}  // namespace

std::string dropFiles(const std::string& display, unsigned long target, const QPoint& at,
                      const QStringList& paths, std::chrono::milliseconds limit) {
    const std::unique_ptr<Display, CloseDisplay> x(XOpenDisplay(display.c_str()));
    if (!x) return "cannot reach the X server";
    QByteArray uriList;
    for (const QString& path : paths) uriList += QUrl::fromLocalFile(path).toEncoded() + "\r\n";

    DragSource source(x.get(), target, uriList);
    // Both waits share this: with a limit of 2000 ms, a status after 1500 ms leaves 500 ms for the
    // finish.
    const QDeadlineTimer deadline(limit);
    const long copy = static_cast<long>(source.atom("XdndActionCopy"));
    source.send("XdndEnter", kVersion << 24, static_cast<long>(source.atom("text/uri-list")), None, None);
    // x goes in the upper 16 bits: (100, 50) is sent as 100 * 65536 + 50 = 6553650.
    source.send("XdndPosition", 0, long(at.x()) << 16 | long(at.y()), CurrentTime, copy);
    const auto status = source.awaitMessage("XdndStatus", deadline);
    if (!status) return "the window did not answer the drag";
    if (!(status->data.l[1] & 1)) {
        source.send("XdndLeave", 0, 0, 0, 0);
        return "the window refused the files";
    }
    source.send("XdndDrop", 0, CurrentTime, 0, 0);
    const auto finished = source.awaitMessage("XdndFinished", deadline);
    if (!finished) return "the window did not finish the drop";
    if (!(finished->data.l[1] & 1)) return "the window did not take the files";
    return {};
}

}  // namespace ov::testing
