/*
 * Tells the user which permissions this computer still lacks for others to see and use it, with a
 * button to request each. The constructor builds both rows once; sync() then shows or hides them
 * by the current flags and decides whether the banner is needed at all. The buttons leave the rows
 * alone: a changed permission comes back as changed(), which schedules the next sync(). The
 * outcome of a repair, or of a relaunch that failed, appears in the note below the footer.
 */
#include "app/account/permissions_banner.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/card_border.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/prominent_button.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;
using namespace Qt::StringLiterals;

namespace {

QPushButton* smallButton(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(font(TextStyle::Callout));
    return button;
}

}  // namespace

PermissionsBanner::PermissionsBanner(HostPermissions& permissions, QWidget* parent)
    : QWidget(parent), permissions_(permissions), syncs_(this, [this] { sync(); }) {
    auto* content = new QWidget;
    auto* title = new QHBoxLayout;
    title->addWidget(symbolLabel(u"lock.shield"_s, 16, std::nullopt, content), 0, Qt::AlignVCenter);
    title->addWidget(styledLabel(L(u"Para que otros puedan ver y usar este equipo"_s), TextStyle::Headline,
                                 false, content),
                     1, Qt::AlignVCenter);
    screenRow_ = permissionRow(L(u"Grabación de pantalla"_s), L(u"Necesaria para compartir lo que ves."_s),
                               &HostPermissions::requestScreenRecording);
    accessibilityRow_ =
        permissionRow(L(u"Accesibilidad"_s), L(u"Necesaria para que usen tu ratón y teclado."_s),
                      &HostPermissions::requestAccessibility);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addWidget(wrappingLabel(L(u"Después de activarlos, pulsa «Reabrir». Si en Ajustes ya aparecen "
                                      u"activados y aquí no, pulsa «Reparar permisos» y vuelve a darlos."_s),
                                    TextStyle::Caption, true, content),
                      1, Qt::AlignVCenter);
    repair_ = smallButton(L(u"Reparar permisos"_s), content);
    relaunch_ = smallButton(L(u"Reabrir"_s), content);
    footer->addWidget(repair_, 0, Qt::AlignVCenter);
    footer->addWidget(relaunch_, 0, Qt::AlignVCenter);
    note_ = wrappingLabel({}, TextStyle::Caption, true, content);
    // Hidden until there is something to say, so that it takes no room in the column.
    note_->hide();

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addLayout(title);
    column->addWidget(screenRow_);
    column->addWidget(accessibilityRow_);
    column->addLayout(footer);
    column->addWidget(note_);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(warningCard(content, this));

    QObject::connect(repair_, &QPushButton::clicked, this,
                     [this] { showNote(permissions_.repairPermissions()); });
    QObject::connect(relaunch_, &QPushButton::clicked, this, [this] {
        // This instance stays when the new one did not start, and says so.
        if (!permissions_.relaunch()) showNote(L(u"No se ha podido abrir la aplicación de nuevo."_s));
    });
    QObject::connect(&permissions_, &HostPermissions::changed, this, [this] { syncs_.schedule(); });
    // Sets the rows from the present flags, as changed() fires only on a later change.
    sync();
}

QWidget* PermissionsBanner::permissionRow(const QString& title, const QString& detail,
                                          void (HostPermissions::*request)()) {
    // Created without a parent; adding it to the content's column gives it one, and with it an
    // owner.
    auto* row = new QWidget;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* titleLabel = styledLabel(title, TextStyle::Body, false, row);
    QFont medium = titleLabel->font();
    medium.setWeight(QFont::Medium);
    titleLabel->setFont(medium);
    texts->addWidget(titleLabel);
    texts->addWidget(styledLabel(detail, TextStyle::Callout, true, row));
    QPushButton* activate = smallButton(L(u"Activar…"_s), row);
    makeProminent(activate);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(texts, 1);
    layout->addWidget(activate, 0, Qt::AlignVCenter);
    // A call through a pointer to member is still virtual, so the pointer to the abstract request
    // reaches the implementation behind permissions_.
    QObject::connect(activate, &QPushButton::clicked, this, [this, request] { (permissions_.*request)(); });
    return row;
}

void PermissionsBanner::showNote(const QString& text) {
    note_->setText(text);
    // An empty text hides the note, which also clears a message left by an earlier press.
    note_->setVisible(!text.isEmpty());
}

void PermissionsBanner::changeEvent(QEvent* event) {
    // Qt hides a widget that is moved to another parent, so the visibility chosen by sync() has to
    // be applied again.
    if (event->type() == QEvent::ParentChange) syncs_.schedule();
    QWidget::changeEvent(event);
}

void PermissionsBanner::sync() {
    const bool screenMissing = !permissions_.hasScreenRecording();
    // Accessibility counts as missing only while control is allowed. With screen recording
    // granted, control off and accessibility not granted, both values are false and the banner is
    // not needed; turning control on brings up the accessibility row alone.
    const bool accessibilityMissing = permissions_.allowControl() && !permissions_.hasAccessibility();
    screenRow_->setVisible(screenMissing);
    accessibilityRow_->setVisible(accessibilityMissing);
    setBannerShown(this, screenMissing || accessibilityMissing);
}

}  // namespace ov::app
