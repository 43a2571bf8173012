/*
 * Turns a typed number into a session request and keeps the card in step with the model and the
 * host. Typing refreshes only the button and hint, at once, through syncEntry(); changes in the
 * recents, the user or the host go through a coalesced sync() that covers the whole card. Both the
 * button and the Return key end in connectToTyped(), which checks the number again and announces a
 * started session by signal.
 */
#include "app/home/connect_card.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/home/host_status.hpp"
#include "app/home/recents_section.hpp"
#include "app/home/remote_id_field.hpp"
#include "app/model/app_model.hpp"
#include "app/theme/labels.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/prominent_button.hpp"
#include "app/theme/remote_id_format.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

constexpr int kNoteIconSize = 14;
constexpr qsizetype kRemoteIDLength = 9;

}  // namespace

// The base class comes first, so content() is ready to be the parent of these widgets; noteArea_
// is declared before the icon and label it holds.
ConnectCard::ConnectCard(AppModel& model, HostStatus& host, Clock& clock, QWidget* parent)
    : CardBackground(new QWidget, kPadding, parent),
      model_(model),
      host_(host),
      field_(new RemoteIDField(content())),
      button_(new QPushButton(kit::L(QStringLiteral("Conectar")), content())),
      hint_(styledLabel(QString(), TextStyle::Callout, true, content())),
      recents_(new RecentsSection(model, clock, content())),
      noteArea_(new QWidget(content())),
      noteIcon_(new QLabel(noteArea_)),
      note_(styledLabel(QString(), TextStyle::Callout, true, noteArea_)),
      syncLater_(this, [this] { sync(); }) {
    // The card takes the height its row gives it, its content at the top.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    content()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // An empty alignment lets the content fill its whole cell. An aligned item would keep to its
    // size hint, and the stretch in the column below would have no spare height to push the note
    // down with.
    layout()->setAlignment(content(), Qt::Alignment());

    // The card's one action.
    makeProminent(button_);
    button_->setMinimumWidth(kButtonMinimumWidth);
    button_->setFont(ov::app::font(TextStyle::Body));
    // Expanding vertically makes the button as tall as the entry row, and so match the field
    // beside it.
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    hint_->setWordWrap(true);
    note_->setWordWrap(true);

    auto* entry = new QHBoxLayout;
    entry->setSpacing(10);
    entry->addWidget(field_, 1, Qt::AlignVCenter);
    entry->addWidget(button_);

    auto* noteRow = new QHBoxLayout(noteArea_);
    noteRow->setContentsMargins(0, 0, 0, 0);
    noteRow->addWidget(noteIcon_, 0, Qt::AlignTop);
    noteRow->addWidget(note_, 1);

    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(
        styledLabel(kit::L(QStringLiteral("Conectar a otro equipo")), TextStyle::Headline, false, content()));
    column->addLayout(entry);
    column->addWidget(hint_);
    column->addWidget(recents_);
    // Pushes the note to the bottom of the card, the recents stay at the top.
    column->addStretch(1);
    column->addWidget(noteArea_);

    connect(field_, &RemoteIDField::idEdited, this, &ConnectCard::syncEntry);
    connect(field_, &QLineEdit::returnPressed, this, &ConnectCard::connectToTyped);
    connect(button_, &QPushButton::clicked, this, &ConnectCard::connectToTyped);
    connect(recents_, &RecentsSection::sessionStarted, this, &ConnectCard::sessionStarted);
    connect(&model_, &AppModel::recentsChanged, this, [this] { syncLater_.request(); });
    connect(&model_, &AppModel::userChanged, this, [this] { syncLater_.request(); });
    // The host's ID can arrive or change while a number is already typed, which may turn that
    // number into this computer's own.
    host_.observe(this, [this] { syncLater_.request(); });
    sync();
}

// Compares what digits() makes of the field's text, not the text as displayed. While the host has
// no ID yet, no number counts as its own.
bool ConnectCard::isOwnID() const {
    const std::optional<QString> own = host_.remoteID();
    return own && *own == RemoteIDFormat::digits(field_->text());
}

bool ConnectCard::canConnect() const {
    // The length must match exactly: eight digits or ten leave the button disabled, as does this
    // computer's own number.
    return RemoteIDFormat::digits(field_->text()).size() == kRemoteIDLength && !isOwnID();
}

void ConnectCard::connectToTyped() {
    // Return in the field gets here even while the button is disabled, so the check can't be left
    // to the button.
    if (!canConnect()) return;
    // The number is read before the field is emptied. The model may return no session; the field
    // is cleared all the same, but no signal follows.
    const std::optional<QUuid> id = model_.connect(RemoteIDFormat::digits(field_->text()));
    field_->clear();
    // The field was emptied by code rather than by typing, so the button and hint are brought up
    // to date here.
    syncEntry();
    // Emitted last, when the card is already back in its empty state for whatever the listener
    // does.
    if (id) emit sessionStarted(*id);
}

void ConnectCard::showEvent(QShowEvent* event) {
    // The focus moves to the field each time the card is shown, so the user can type a number
    // straight away.
    CardBackground::showEvent(event);
    field_->setFocus(Qt::OtherFocusReason);
}

void ConnectCard::syncEntry() {
    button_->setEnabled(canConnect());
    // The own-number case needs its own text: the number is complete, yet the button stays
    // disabled, and the usual hint would not explain why.
    hint_->setText(
        isOwnID() ? kit::L(QStringLiteral("Ese es el número de este equipo."))
                  : kit::L(QStringLiteral("Escribe el número de 9 dígitos que aparece en el otro equipo.")));
}

void ConnectCard::sync() {
    syncEntry();

    // Recents and note exclude each other: one saved connection is enough to hide the note, and
    // emptying the list brings it back.
    const bool hasRecents = !model_.recents().isEmpty();
    recents_->setVisible(hasRecents);
    recents_->sync();
    noteArea_->setVisible(!hasRecents);
    const bool signedIn = model_.user().has_value();
    note_->setText(
        signedIn
            ? kit::L(QStringLiteral(
                  "A tus equipos entras directamente. En los demás, la otra persona tendrá que aceptar."))
            : kit::L(QStringLiteral("La otra persona tendrá que aceptar la conexión en su equipo.")));
    // Kept in a member so that noteSymbol() can tell which symbol the pixmap below was drawn from.
    noteSymbol_ = signedIn ? QStringLiteral("checkmark.shield") : QStringLiteral("hand.raised");
    noteIcon_->setPixmap(symbol(noteSymbol_, secondaryColor(palette())).pixmap(kNoteIconSize, kNoteIconSize));
}

}  // namespace ov::app
