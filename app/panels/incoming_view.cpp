/*
 * Shows an incoming connection request and takes the user's answer. Clicks and keys call the host
 * service; its change signals come back through HostPanelView to sync(), which redraws the whole
 * view from the service's state. `shown_` links the two directions: sync() stores the request it
 * draws, and answer() compares it with the pending one before it accepts or rejects.
 */
#include "app/panels/incoming_view.hpp"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/core/shown_text.hpp"
#include "app/panels/panel_widgets.hpp"
#include "app/theme/app_logo.hpp"
#include "app/theme/brand.hpp"
#include "app/theme/symbols.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;

constexpr int logoSize = 40;
constexpr int symbolSize = 16;

// A line in the warning colour.
QLabel* warningLabel(const QString& text) {
    QLabel* label = wrappingLabel(text, TextStyle::Callout);
    // Starts from the label's own palette, so that only the text colour differs.
    QPalette signal = label->palette();
    signal.setColor(QPalette::WindowText, Brand::signal());
    label->setPalette(signal);
    return label;
}

// The layout makes `name` a child of the row, while the view keeps its pointer to change the text
// in sync().
QWidget* header(QLabel* name) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new AppLogo(logoSize), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(
        styledLabel(L(QStringLiteral("quiere conectarse a este equipo")), TextStyle::Body, true));
    layout->addLayout(texts, 1);
    return row;
}

// Seeing the screen is a plain line because it comes with accepting; only control is a choice, so
// only that is a checkbox.
QWidget* abilities(QCheckBox* control) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* sees = new QHBoxLayout;
    sees->setSpacing(6);
    sees->addWidget(symbolLabel(QStringLiteral("eye"), symbolSize));
    sees->addWidget(styledLabel(L(QStringLiteral("Verá tu pantalla")), TextStyle::Callout), 1);
    layout->addLayout(sees);
    control->setFont(font(TextStyle::Callout));
    control->setIcon(symbol(u"cursorarrow.and.square.on.square.dashed"));
    layout->addWidget(control);
    return column;
}

}  // namespace

// The widgets made in the initialiser list have no parent yet; adding them to the layouts below
// gives them one, and with it an owner. The four signals listed cover the service values that
// sync() reads.
IncomingView::IncomingView(HostService& host, QWidget* parent)
    : HostPanelView(host,
                    {&HostService::incomingChanged, &HostService::allowControlChanged,
                     &HostService::hasScreenRecordingChanged, &HostService::answerFailureChanged},
                    parent),
      name_(weightedLabel({}, TextStyle::Title3, QFont::DemiBold)),
      control_(new QCheckBox(buttonText(L(QStringLiteral("Podrá usar tu ratón y teclado"))))),
      permissionRow_(new QWidget),
      answerFailure_(warningLabel({})),
      reject_(new QPushButton(buttonText(L(QStringLiteral("Rechazar"))))),
      accept_(prominentButton(L(QStringLiteral("Aceptar")))) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    layout->addWidget(header(name_));
    layout->addWidget(abilities(control_));

    auto* permission = new QHBoxLayout(permissionRow_);
    permission->setContentsMargins(0, 0, 0, 0);
    QLabel* warning = warningLabel(L(QStringLiteral("Antes, activa la Grabación de pantalla para Orvane.")));
    auto* enable = new QPushButton(buttonText(L(QStringLiteral("Activar…"))));
    permission->addWidget(warning, 1);
    permission->addWidget(enable);
    layout->addWidget(permissionRow_);
    layout->addWidget(answerFailure_);

    auto* answers = new QHBoxLayout;
    QLabel* caution =
        styledLabel(L(QStringLiteral("Solo acepta si conoces a esta persona.")), TextStyle::Caption, true);
    caution->setWordWrap(true);
    answers->addWidget(caution, 1);
    answers->addWidget(reject_);
    answers->addWidget(accept_);
    layout->addLayout(answers);

    // `clicked` is emitted for the user's clicks and not for setChecked(), so a redraw does not
    // write the value back to the service.
    QObject::connect(control_, &QCheckBox::clicked, this,
                     [this](bool on) { this->host().setAllowControl(on); });
    QObject::connect(enable, &QPushButton::clicked, this, [this] { this->host().requestScreenRecording(); });
    QObject::connect(reject_, &QPushButton::clicked, this, [this] { answer(false); });
    QObject::connect(accept_, &QPushButton::clicked, this, [this] { answer(true); });
    // Keys of this panel's window only: what is typed in another window never answers.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut bypasses the button, so the button's state is checked here: without
            // screen recording permission, Return and Enter do nothing.
            if (accept_->isEnabled()) answer(true);
        });
    }
    // Unlike accepting, rejecting needs no permission, so Escape has no such check.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] { answer(false); });
    // The signals report only later changes, so the first content is filled in here. Called from
    // the constructor, this runs IncomingView's own sync().
    sync();
}

void IncomingView::sync() {
    shown_ = host().incoming();
    name_->setText(shown_ ? shownPeerText(shown_->label, maxShownName) : L(QStringLiteral("Alguien")));
    // Keeps setChecked() from emitting signals while the service's value is being drawn.
    const QSignalBlocker blocker(control_);
    control_->setChecked(host().allowControl());
    const bool mayRecord = host().hasScreenRecording();
    // This row and the accept button are opposites: without the permission the row shows and
    // accepting is disabled, while rejecting stays possible.
    permissionRow_->setVisible(!mayRecord);
    answerFailure_->setText(host().answerFailure());
    // Hidden when empty, so that the layout keeps no gap for it.
    answerFailure_->setVisible(!host().answerFailure().isEmpty());
    accept_->setEnabled(mayRecord);
}

// The redraw waits for a later turn of the event loop, so a click can arrive when request B is
// already pending but A is still on screen. `shown_` then holds A, the comparison fails and the
// click is dropped, so B is not answered unseen.
void IncomingView::answer(bool accepted) {
    // The service answers its pending request; it must be the one on screen.
    if (!shown_ || host().incoming() != shown_) return;
    if (accepted) {
        host().accept();
    } else {
        host().reject();
    }
}

}  // namespace ov::app
