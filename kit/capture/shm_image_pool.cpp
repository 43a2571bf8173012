/*
 * Sets up a fixed set of shared-memory images for the X server to fill with root-window pixels,
 * each wrapped once as a BGRA buffer. The constructor makes all of them or throws; grab() then
 * lends the first free one and has the server write into it. The server's attachment ends with the
 * pool, while this process's own lasts as long as its SharedMapping is held.
 */
#include "kit/capture/shm_image_pool.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "kit/capture/capture_records.hpp"
#include "kit/frames/reusable_buffer.hpp"
#include "kit/x11/x_connection.hpp"

namespace ov::kit {

namespace {

// The attached memory of one segment; detached when the last frame over it goes.
struct SharedMapping {
    void* address = nullptr;
    ~SharedMapping() {
        if (address != nullptr) shmdt(address);
    }
};

// Frames are BGRA: 32-bit pixels, blue in the lowest byte.
bool isBgraVisual(Display* display) {
    const Visual* visual = DefaultVisual(display, DefaultScreen(display));
    const int depth = DefaultDepth(display, DefaultScreen(display));
    return (depth == 24 || depth == 32) && visual->c_class == TrueColor && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff &&
           ImageByteOrder(display) == LSBFirst;
}

}  // namespace

// Xlib's image keeps the address of `segment`, so an Image must not move: the pool holds each one
// through a unique_ptr, and growing the vector leaves it in place.
struct ShmImagePool::Image {
    XShmSegmentInfo segment{};
    XImage* image = nullptr;
    bool attached = false;
    std::optional<ReusableBuffer> buffer;  // over the segment

    ~Image() {
        if (image != nullptr) {
            image->data = nullptr;  // the memory belongs to the mapping
            XDestroyImage(image);
        }
    }
};

ShmImagePool::ShmImagePool(XConnection& connection, int width, int height, int count)
    : connection_(connection) {
    Display* display = connection.display();
    if (!XShmQueryExtension(display)) throw XCaptureError(XCaptureError::Kind::unsupported, "MIT-SHM");
    if (!isBgraVisual(display)) throw XCaptureError(XCaptureError::Kind::unsupported, "formato de píxel");
    const int screen = DefaultScreen(display);
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<Image>();
        entry->image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                       ZPixmap, nullptr, &entry->segment, width, height);
        // Depth 24 does not settle the storage size, as a server may pack such pixels into 3
        // bytes; the BGRA wrap needs 4.
        if (entry->image == nullptr || entry->image->bits_per_pixel != 32) {
            throw XCaptureError(XCaptureError::Kind::sharedMemory, "XShmCreateImage");
        }
        // Xlib's row length includes any padding. At 1920 × 1080 with no padding this is 7680 ×
        // 1080 = 8,294,400 bytes.
        const std::size_t bytes = static_cast<std::size_t>(entry->image->bytes_per_line) * height;
        entry->segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (entry->segment.shmid < 0)
            throw XCaptureError(XCaptureError::Kind::sharedMemory, std::strerror(errno));
        auto mapping = std::make_shared<SharedMapping>();
        mapping->address = shmat(entry->segment.shmid, nullptr, 0);
        // shmat reports failure as -1, not null. The address is cleared so that ~SharedMapping
        // does not detach it, and the segment is removed here because the usual removal below is
        // not reached.
        if (mapping->address == reinterpret_cast<void*>(-1)) {
            mapping->address = nullptr;
            shmctl(entry->segment.shmid, IPC_RMID, nullptr);
            throw XCaptureError(XCaptureError::Kind::sharedMemory, std::strerror(errno));
        }
        entry->segment.shmaddr = entry->image->data = static_cast<char*>(mapping->address);
        entry->segment.readOnly = False;
        const bool attached = XShmAttach(display, &entry->segment);
        // XShmAttach's result only says that the request was sent. This round trip has the server
        // handle it before the segment is marked for removal, and brings in any protocol error for
        // the check below.
        XSync(display, False);
        // Removed now, the segment goes once the server and the last frame have let go.
        shmctl(entry->segment.shmid, IPC_RMID, nullptr);
        if (!attached || connection.takeProtocolError() != 0 || connection.lost()) {
            throw XCaptureError(XCaptureError::Kind::sharedMemory, "XShmAttach");
        }
        entry->attached = true;
        const PlaneMemory plane{static_cast<std::uint8_t*>(mapping->address), entry->image->bytes_per_line};
        entry->buffer.emplace(
            PixelBuffer::wrap(PixelFormat::bgra, width, height, std::span(&plane, 1), mapping));
        images_.push_back(std::move(entry));
    }
}

ShmImagePool::~ShmImagePool() {
    // On a lost connection there is no server left to ask for a detach.
    if (connection_.lost()) return;
    for (const auto& entry : images_) {
        if (entry->attached) XShmDetach(connection_.display(), &entry->segment);
    }
    XSync(connection_.display(), False);
}

PixelBuffer ShmImagePool::grab(int x, int y) {
    for (const auto& entry : images_) {
        PixelBuffer lent = entry->buffer->lend();
        if (!lent) continue;
        Display* display = connection_.display();
        // The call waits for the server's reply, so the pixels are in place when it returns true.
        // On failure `lent` is dropped unreturned and no other image is tried.
        if (!XShmGetImage(display, DefaultRootWindow(display), entry->image, x, y, AllPlanes)) return {};
        return lent;
    }
    return {};
}

}  // namespace ov::kit
