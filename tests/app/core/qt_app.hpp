#pragma once

#include <QCoreApplication>

namespace ov::app {

// The application object a test needs for posted events and timers.
class QtApp {
public:
    QtApp() : app_(argc_, argv_) {}

private:
    int argc_ = 1;
    char name_[9] = "app_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_;
};

}  // namespace ov::app
