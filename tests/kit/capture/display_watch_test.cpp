#include "kit/capture/display_watch.hpp"

// GoogleTest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
// clang-format on
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kit/support/xvfb_server.hpp"

namespace ov::kit {
namespace {

using namespace std::chrono_literals;

constexpr auto kTellWithin = 10s;  // for what must come; generous for a loaded machine

// What a watch told, for a test to wait on.
class Told {
public:
    void add(std::vector<DisplayInfo> displays) {
        std::lock_guard lock(mutex_);
        lists_.push_back(std::move(displays));
        changed_.notify_all();
    }

    // The `n`th list told (from 1), once it has come; nothing after kTellWithin.
    std::optional<std::vector<DisplayInfo>> waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, kTellWithin, [&] { return lists_.size() >= n; })) return std::nullopt;
        return lists_[n - 1];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<DisplayInfo>> lists_;
};

struct ArrangerDisplayClose {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// A client that arranges the monitors of a 1280 × 720 screen as a user does with `xrandr --setmonitor`.
class Arranger {
public:
    explicit Arranger(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    Display* get() const { return display_.get(); }

    std::uint32_t atom(const char* name) const {
        return static_cast<std::uint32_t>(XInternAtom(get(), name, False));
    }

    // Declares the monitor `name`, or declares it anew; the one that takes
    // the screen's output is the primary one. The server refuses to declare
    // a monitor it has again: it is removed first, with the server grabbed,
    // so that other clients see one change.
    void set(const char* name, int x, int width, int height, bool withOutput = false) {
        const Window root = DefaultRootWindow(get());
        XGrabServer(get());
        if (has(name)) XRRDeleteMonitor(get(), root, atom(name));
        XRRScreenResources* resources = XRRGetScreenResources(get(), root);
        XRRMonitorInfo* monitor = XRRAllocateMonitor(get(), withOutput ? 1 : 0);
        monitor->name = atom(name);
        monitor->primary = withOutput;
        monitor->x = x;
        monitor->y = 0;
        monitor->width = width;
        monitor->height = height;
        monitor->mwidth = width / 4;
        monitor->mheight = height / 4;
        if (withOutput) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(get(), root, monitor);
        XRRFreeMonitors(monitor);
        XRRFreeScreenResources(resources);
        XUngrabServer(get());
        XSync(get(), False);
    }

    void remove(const char* name) {
        XRRDeleteMonitor(get(), DefaultRootWindow(get()), atom(name));
        XSync(get(), False);
    }

private:
    bool has(const char* name) const {
        int count = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(get(), DefaultRootWindow(get()), True, &count);
        bool found = false;
        for (int i = 0; i < count; ++i) found = found || monitors[i].name == atom(name);
        XRRFreeMonitors(monitors);
        return found;
    }

    std::unique_ptr<Display, ArrangerDisplayClose> display_;
};

class DisplayWatchOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        server_ = testing::XvfbServer::start(error, "1280x720x24");
        ASSERT_TRUE(server_) << error;
        setenv("DISPLAY", server_->display().c_str(), 1);
        arranger_ = std::make_unique<Arranger>(server_->display());
        ASSERT_TRUE(arranger_->get());
        arranger_->set("LEFT", 0, 640, 720, true);
    }

    std::unique_ptr<testing::XvfbServer> server_;
    std::unique_ptr<Arranger> arranger_;
    Told told_;
};

// Each change of the monitors is told with the displays it leaves; a
// monitor declared again as it was changes nothing and is not told.
TEST_F(DisplayWatchOnXvfb, TellsEachChangeOfTheMonitorsWithTheDisplaysItLeaves) {
    DisplayWatch watch([this](std::vector<DisplayInfo> displays) { told_.add(std::move(displays)); });
    ASSERT_TRUE(watch.isWatching());
    const auto left = [&] { return DisplayInfo{arranger_->atom("LEFT"), "LEFT", 640, 720}; };
    const auto right = [&](int width) { return DisplayInfo{arranger_->atom("RIGHT"), "RIGHT", width, 720}; };
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<DisplayInfo> left;
    };
    const Step steps[] = {
        {"added", [&] { arranger_->set("RIGHT", 640, 640, 720); }, {left(), right(640)}},
        {"moved", [&] { arranger_->set("RIGHT", 600, 640, 720); }, {left(), right(640)}},
        {"resized",
         [&] {
             arranger_->set("RIGHT", 600, 640, 720);  // as it is: nothing to tell
             arranger_->set("RIGHT", 600, 480, 720);
         },
         {left(), right(480)}},
        {"removed", [&] { arranger_->remove("RIGHT"); }, {left()}},
    };
    std::size_t told = 0;
    for (const Step& step : steps) {
        step.change();
        const auto displays = told_.waitFor(++told);
        ASSERT_TRUE(displays) << step.what << ": not told";
        EXPECT_EQ(*displays, step.left) << step.what;
    }
}

// A monitor's name is whatever bytes a client declared: one that is not UTF-8
// is told with each ill-formed sequence replaced by U+FFFD.
TEST_F(DisplayWatchOnXvfb, AMonitorNameThatIsNotUTF8IsToldRepaired) {
    DisplayWatch watch([this](std::vector<DisplayInfo> displays) { told_.add(std::move(displays)); });
    ASSERT_TRUE(watch.isWatching());
    const char* declared = "Pantalla\xE9 \xF0\x9F\x96 derecha";
    arranger_->set(declared, 640, 640, 720);
    const auto displays = told_.waitFor(1);
    ASSERT_TRUE(displays);
    EXPECT_EQ(*displays, (std::vector<DisplayInfo>{
                             {arranger_->atom("LEFT"), "LEFT", 640, 720},
                             {arranger_->atom(declared), "Pantalla\uFFFD \uFFFD derecha", 640, 720}}));
}

TEST_F(DisplayWatchOnXvfb, WithoutAServerWatchesNothing) {
    setenv("DISPLAY", ":9999", 1);
    DisplayWatch watch([this](std::vector<DisplayInfo> displays) { told_.add(std::move(displays)); });
    EXPECT_FALSE(watch.isWatching());
}

}  // namespace
}  // namespace ov::kit
