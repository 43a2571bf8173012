// The one place that chooses which window classes the program shows.
#include "app/shell/windows.hpp"

#include "app/shell/stand_in_windows.hpp"

namespace ov::app {

QWidget* makeHomeWindow(const WindowParts& parts, std::function<void(QUuid)> openSession) {
    return new StandInHomeWindow(parts.model, parts.host, std::move(openSession));
}

QWidget* makeSessionWindow(const WindowParts&, ViewerSession& session) {
    return new StandInSessionWindow(session);
}

}  // namespace ov::app
