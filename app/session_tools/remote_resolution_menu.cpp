/*
 * Builds the menu of resolutions from the session and builds it again when the choice or the
 * offered sizes change. A click only tells the session; the check mark comes from the rebuild that
 * follows, through the Resync.
 */
#include "app/session_tools/remote_resolution_menu.hpp"

#include <QActionGroup>

#include "app/session_tools/resync.hpp"
#include "app/viewer/viewer_session.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

RemoteResolutionMenu::RemoteResolutionMenu(ViewerSession& session, QWidget* parent)
    : QMenu(L(u"Resolución del otro equipo"_s), parent),
      session_(session),
      choices_(new QActionGroup(this)),
      resync_(new Resync(this, [this] { rebuild(); })) {
    setObjectName(u"remoteResolutionMenu"_s);
    // The optional policy allows no check at all, as when the session's choice is a size that is
    // not in the offered list.
    choices_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    resync_->follow(&session_, &ViewerSession::remoteResolutionChanged,
                    &ViewerSession::remoteResolutionsChanged);
    rebuild();
}

QString RemoteResolutionMenu::sizeText(std::uint32_t width, std::uint32_t height) {
    return QString::number(width) + u" × "_s + QString::number(height);
}

void RemoteResolutionMenu::rebuild() {
    clear();
    // clear() deletes the menu's own actions that no other widget shows, and those leave the group
    // by themselves. The loop takes out what is left, so that an old entry cannot hold the group's
    // check.
    for (QAction* old : choices_->actions()) choices_->removeAction(old);
    addChoice(L(u"Ajustar a mi ventana"_s), RemoteResolution::fitWindow());
    addChoice(L(u"La suya original"_s), RemoteResolution::original());
    const std::vector<bindings::Resolution>& offered = session_.remoteResolutions();
    if (!offered.empty()) addSeparator();
    for (const bindings::Resolution& size : offered) {
        addChoice(sizeText(size.width, size.height), RemoteResolution::size(size.width, size.height));
    }
}

void RemoteResolutionMenu::addChoice(const QString& text, const RemoteResolution& choice) {
    QAction* action = addAction(text);
    action->setCheckable(true);
    action->setChecked(choice == session_.remoteResolution());
    choices_->addAction(action);
    // Rebuilding here directly could delete the action whose signal is still running, so it waits
    // for the event loop.
    connect(action, &QAction::triggered, this, [this, choice] {
        session_.chooseRemoteResolution(choice);
        // The check follows the session's choice, not the click.
        resync_->schedule();
    });
}

}  // namespace ov::app
