#pragma once

#include <memory>
#include <vector>

#include "kit/frames/pixel_buffer.hpp"

struct _XDisplay;  // Xlib's Display

namespace ov::kit {

class XConnection;

// A fixed number of MIT-SHM images of one size, into which the X server
// copies the screen. Each image is handed on as a BGRA PixelBuffer over the
// shared memory itself (no copy) and is written again only once every holder
// has let go of it, so a frame stays intact however long the encoder keeps
// it. The memory outlives the pool while any frame still holds it.
class ShmImagePool {
public:
    // Throws XCaptureError (unsupported, sharedMemory).
    ShmImagePool(XConnection& connection, int width, int height, int count = 3);
    ~ShmImagePool();

    ShmImagePool(const ShmImagePool&) = delete;
    ShmImagePool& operator=(const ShmImagePool&) = delete;

    // Copies the root window's area at (x, y) of the pool's size into a free
    // image. Empty when every image is still held or the server refused (a
    // protocol error the connection remembers).
    PixelBuffer grab(int x, int y);

private:
    struct Image;

    XConnection& connection_;
    std::vector<std::unique_ptr<Image>> images_;
};

}  // namespace ov::kit
