/*
 * Shows a session's security code as a flat tool button and explains it in a popover under the
 * button. Each click runs toggleInfo(), which closes a visible popover or else builds it on first
 * use, sizes, places and shows it. Closing only hides the popover, so later clicks reuse it until
 * the destructor deletes it.
 */
#include "app/session_window/security_code_badge.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {

using kit::L;

namespace {

constexpr int kCodePixels = 28;
constexpr int kIconSize = 14;

}  // namespace

SecurityCodeBadge::SecurityCodeBadge(QString code, QWidget* parent)
    : QToolButton(parent), code_(std::move(code)) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(symbol(u"lock.fill", secondaryColor(palette())));
    setIconSize({kIconSize, kIconSize});
    // A tool button's text is plain; an ampersand would make a shortcut.
    setText(QString(code_).replace(u'&', QStringLiteral("&&")));
    // The lock icon and the text get the same secondary colour: both are derived from the palette
    // before setPalette() replaces it.
    QPalette dimmed = palette();
    dimmed.setColor(QPalette::ButtonText, secondaryColor(palette()));
    setPalette(dimmed);
    // Tool tips can be read as rich text, so markup characters in the code are escaped here;
    // helpFor() returns them as they are.
    setToolTip(helpFor(code_).toHtmlEscaped());
    connect(this, &QToolButton::clicked, this, &SecurityCodeBadge::toggleInfo);
}

SecurityCodeBadge::~SecurityCodeBadge() {
    // The popover has no parent widget, so Qt would not delete it with the badge. The pointer is
    // null if it was never opened, which delete accepts.
    delete popover_.data();
}

bool SecurityCodeBadge::showInfo() const {
    // A closed popover still exists, so visibility has to be asked too.
    return popover_ && popover_->isVisible();
}

QString SecurityCodeBadge::helpFor(const QString& code) {
    return L(QStringLiteral("Cifrado de extremo a extremo. Código de seguridad: %@"), code);
}

void SecurityCodeBadge::toggleInfo() {
    if (showInfo()) {
        popover_->close();
        return;
    }
    if (!popover_) popover_ = makePopover();
    popover_->adjustSize();
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    QRect place(QPoint(below.x() - popover_->width() / 2, below.y()), popover_->size());
    // A badge near the screen's edge keeps the whole popover on the screen.
    if (const QScreen* shown = screen()) {
        // QRect::right() is the last pixel inside, hence the + 1: with room from 0 to 1919 and a
        // width of 300, a popover centred at 1900 moves from 1750 to 1620. The inner max keeps the
        // bounds in the order std::clamp requires when the popover is wider than the room.
        const QRect room = shown->availableGeometry();
        place.moveLeft(
            std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    }
    popover_->move(place.topLeft());
    popover_->show();
}

QFrame* SecurityCodeBadge::makePopover() {
    // A window of its own that closes at a click elsewhere; that click does
    // not reach the badge, so a click on the badge only closes it.
    auto* popover = new QFrame(nullptr, Qt::Popup);
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(kPopoverWidth);

    auto* heading = new QWidget(popover);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    auto* lock = new QLabel(heading);
    lock->setPixmap(symbol(u"lock.fill").pixmap(kIconSize, kIconSize));
    headingRow->addWidget(lock);
    headingRow->addWidget(
        styledLabel(L(QStringLiteral("Cifrado de extremo a extremo")), TextStyle::Headline, false, heading));
    headingRow->addStretch();

    auto* code = plainLabel(code_, popover);
    code->setFont(systemFont(kCodePixels, QFont::DemiBold));
    code->setObjectName(QStringLiteral("code"));
    auto* explanation =
        wrappingLabel(L(QStringLiteral("El otro equipo muestra este mismo código. Si coincide, nadie más, ni "
                                       "siquiera los servidores de Orvane, puede ver ni alterar la sesión.")),
                      TextStyle::Callout, true, popover);

    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(kPopoverPadding, kPopoverPadding, kPopoverPadding, kPopoverPadding);
    column->setSpacing(8);
    column->addWidget(heading);
    column->addWidget(code);
    column->addWidget(explanation);
    return popover;
}

}  // namespace ov::app
