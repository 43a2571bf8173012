#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <utility>

namespace ov::testing {

// Counts the lines this process logs through Qt that contain `needle`, from
// any thread, while it lives. One at a time.
class LogLines {
public:
    explicit LogLines(QString needle) {
        std::lock_guard lock(lock_);
        needle_ = std::move(needle);
        count_ = 0;
        previous_ = qInstallMessageHandler(take);
    }
    ~LogLines() { qInstallMessageHandler(previous_); }

    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    int count() const {
        std::lock_guard lock(lock_);
        return count_;
    }

private:
    static void take(QtMsgType, const QMessageLogContext&, const QString& line) {
        std::lock_guard lock(lock_);
        if (line.contains(needle_)) ++count_;
    }

    static inline std::mutex lock_;
    static inline QString needle_;
    static inline int count_ = 0;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace ov::testing
