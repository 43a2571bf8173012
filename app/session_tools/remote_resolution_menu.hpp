#pragma once

#include <QMenu>

#include "app/viewer/view_choices.hpp"

class QActionGroup;

namespace ov::app {

class Resync;
class ViewerSession;

// "Resolución del otro equipo": follow this window ("Ajustar a mi ventana"),
// the host's own resolution ("La suya original") or one of the sizes the
// host offers, the session's current choice checked. A choice goes to the
// session, which keeps it and tells the host; the menu never sets it itself.
class RemoteResolutionMenu final : public QMenu {
    Q_OBJECT

public:
    explicit RemoteResolutionMenu(ViewerSession& session, QWidget* parent = nullptr);

    // "2560 × 1440": decimal digits without grouping around U+00D7.
    static QString sizeText(std::uint32_t width, std::uint32_t height);

private:
    void rebuild();
    void addChoice(const QString& text, const RemoteResolution& choice);

    ViewerSession& session_;
    QActionGroup* choices_;
    Resync* resync_;
};

}  // namespace ov::app
