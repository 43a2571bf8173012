/*
 * Shows the running session and passes the user's two decisions on: whether the viewer may control
 * this computer, and when to end the session. The constructor builds the widgets once, and sync
 * fills them from the host service's state. A click on the toggle sets the permission in the
 * service, and the disconnect button asks the engine to end the session. Neither handler edits the
 * texts here, so what the panel says comes from the service, read anew at each sync.
 */
#include "app/panels/sharing_view.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/core/shown_text.hpp"
#include "app/panels/panel_widgets.hpp"
#include "app/panels/two_line_text.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;

// Travels to the viewer, whose side shows it in its own language.
constexpr const char* closedByHostReason = "La otra persona ha cerrado la sesión";

constexpr int dotSize = 9;
constexpr int captionSymbolSize = 12;
constexpr int toggleSymbolSize = 16;

// Needs no Q_OBJECT, as it has no signals or slots of its own; that also lets it live in this
// source file without a moc step.
class StatusDot final : public QWidget {
public:
    StatusDot() { setFixedSize(dotSize, dotSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::online());
        // The widget is a fixed square, so the ellipse filling it is a circle.
        painter.drawEllipse(QRectF(rect()));
    }
};

// Installs the layout on the widget, so what is added to it later becomes the widget's child.
QHBoxLayout* row(QWidget* widget, int spacing) {
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

SharingView::SharingView(HostService& host, QWidget* parent)
    : HostPanelView(host,
                    {&HostService::stateChanged, &HostService::securityCodeChanged,
                     &HostService::sendingAudioChanged, &HostService::allowControlChanged},
                    parent),
      texts_(new QWidget),
      title_(weightedLabel({}, TextStyle::Callout, QFont::Medium)),
      security_(new QWidget),
      connection_(styledLabel({}, TextStyle::Caption, true)),
      codeParts_(new QWidget),
      code_(styledLabel({}, TextStyle::Caption, true)),
      audio_(new QWidget),
      control_(new QToolButton),
      disconnect_(new QPushButton(buttonText(L(QStringLiteral("Desconectar"))))) {
    QHBoxLayout* layout = row(this, 12);
    layout->addWidget(new StatusDot, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout(texts_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    title_->setMaximumWidth(kTitleWidth);
    column->addWidget(title_);
    QHBoxLayout* security = row(security_, 4);
    // Set on the row, the tip also appears over the labels in it: a child without a tip of its own
    // passes the event to its parent.
    security_->setToolTip(
        L(QStringLiteral("Cifrado de extremo a extremo. Quien se conecta ve el mismo código de seguridad.")));
    security->addWidget(connection_);
    // The dot, the lock and the code share one widget, so that sync can hide them together and
    // leave no separator behind the connection text.
    QHBoxLayout* code = row(codeParts_, 4);
    code->addWidget(styledLabel(QStringLiteral("·"), TextStyle::Caption, true));
    code->addWidget(symbolLabel(QStringLiteral("lock.fill"), captionSymbolSize));
    code->addWidget(code_);
    security->addWidget(codeParts_);
    security->addStretch(1);
    column->addWidget(security_);
    QHBoxLayout* audio = row(audio_, 4);
    audio->addWidget(symbolLabel(QStringLiteral("speaker.wave.2.fill"), captionSymbolSize));
    audio->addWidget(styledLabel(L(QStringLiteral("Se está enviando el sonido de este equipo")),
                                 TextStyle::Caption, true));
    audio->addStretch(1);
    column->addWidget(audio_);
    // The texts alone have a stretch factor, so they take the spare width and the controls stay at
    // the right edge.
    layout->addWidget(texts_, 1, Qt::AlignVCenter);

    control_->setCheckable(true);
    control_->setIconSize(QSize(toggleSymbolSize, toggleSymbolSize));
    layout->addWidget(control_, 0, Qt::AlignVCenter);
    QPalette red = disconnect_->palette();
    red.setColor(QPalette::ButtonText, destructiveColor());
    disconnect_->setPalette(red);
    layout->addWidget(disconnect_, 0, Qt::AlignVCenter);

    // Connected to clicked and not to toggled: setChecked does not emit clicked, so sync can set
    // the toggle without sending the value back to the service. The argument is the state after
    // the click.
    QObject::connect(control_, &QToolButton::clicked, this,
                     [this](bool on) { this->host().setAllowControl(on); });
    QObject::connect(disconnect_, &QPushButton::clicked, this, &SharingView::disconnectViewer);
    sync();
}

void SharingView::sync() {
    const HostState& state = host().state();
    // Without a session the texts are hidden and keep their last content; the toggle below is
    // updated either way.
    texts_->setVisible(state.isSharing());
    if (state.isSharing()) {
        // Shortened to the same width that limits the label, so a long viewer name costs the
        // middle of the sentence and not a third line.
        title_->setText(twoLineMiddleElided(
            L(QStringLiteral("%@ está viendo este equipo"), shownPeerName(state.label, maxShownName)),
            title_->font(), kTitleWidth));
        connection_->setText(state.direct ? L(QStringLiteral("Conexión directa"))
                                          : L(QStringLiteral("A través del servidor")));
        const std::optional<QString>& code = host().securityCode();
        codeParts_->setVisible(code.has_value());
        // Without a code the label is also emptied, so an earlier code does not linger in the
        // hidden label.
        code_->setText(code ? capped(*code, maxShownName) : QString());
        audio_->setVisible(host().sendingAudio());
    }
    const bool allowed = host().allowControl();
    // Blocks the toggle's signals until the function returns, so bringing it in line with the
    // service is not announced as a change. A click flips the toggle at once; this sets it to what
    // the service really holds.
    const QSignalBlocker blocker(control_);
    control_->setChecked(allowed);
    // The icon shows the present state, while the help names what a click would do: with control
    // allowed, a plain cursor and "Quitar el control".
    control_->setIcon(symbol(allowed ? u"cursorarrow" : u"cursorarrow.slash"));
    const QString help = allowed ? L(QStringLiteral("Quitar el control del ratón y teclado"))
                                 : L(QStringLiteral("Permitir control del ratón y teclado"));
    control_->setToolTip(help);
    // An icon alone: a screen reader names the toggle by what it does.
    control_->setAccessibleName(help);
}

// Without an engine there is no session to end, and the click does nothing.
void SharingView::disconnectViewer() {
    // The end of the session comes back from the engine; the service then hides this panel.
    if (const auto& core = host().core()) core->disconnectViewer(closedByHostReason);
}

}  // namespace ov::app
