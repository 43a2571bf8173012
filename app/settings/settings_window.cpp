/*
 * Builds the settings window from titled cards and keeps its controls in step with the objects it
 * is given. Clicks on host controls go straight to the host's setters; the host's change notices
 * come back through scheduleSync, which gathers them into one later sync. The server address takes
 * a slower path: loadServer fills the field and remembers the text, and commitServer compares the
 * draft with it, checks it and only then stores it. The general, quality and advanced sections
 * must be built before the first sync and loadServer, which use their widgets without null checks.
 */
#include "app/settings/settings_window.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/shown_text.hpp"
#include "app/settings/core_version_text.hpp"
#include "app/settings/form_rows.hpp"
#include "app/theme/card_background.hpp"
#include "app/theme/fonts.hpp"
#include "app/theme/labels.hpp"
#include "kit/l10n/localisation.hpp"
#include "services/web/service_address.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

constexpr qreal kCardPadding = 14;

// A titled group of rows: the header over a card that holds the rows.
struct Section {
    QWidget* frame;
    QVBoxLayout* rows;
};

// The returned layout belongs to the widget inside the card, so rows added to it later land in the
// card, while the caller places the frame in its own column.
Section section(const QString& headerKey, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QLabel(L(headerKey), frame);
    header->setTextFormat(Qt::PlainText);
    header->setFont(font(TextStyle::Headline));
    column->addWidget(header);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(new CardBackground(content, kCardPadding, frame));
    return {frame, rows};
}

}  // namespace

SettingsWindow::SettingsWindow(Parts parts, QWidget* parent)
    : QWidget(parent),
      host_(parts.host),
      server_(parts.server),
      loginItem_(parts.loginItem),
      updates_(parts.updates) {
    setWindowTitle(L(u"Ajustes"_s));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(18);
    column->addWidget(generalSection());
    column->addWidget(qualitySection());
    Section updates = section(u"Actualizaciones"_s, this);
    updatesSection_ = new UpdatesSection(updates_, updates.frame);
    updates.rows->addWidget(updatesSection_);
    column->addWidget(updates.frame);
    column->addWidget(advancedSection(parts));
    column->addStretch();
    // Measured once all sections are in the column; later changes of content reach fitHeight
    // through event().
    fitHeight();

    // Closed from the keyboard as a person expects of a settings window,
    // wherever the focus is in it.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        // close() leads to closeEvent, so leaving by keyboard, Escape included, also commits the
        // server draft.
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    }

    // The first sync runs directly, so the controls hold the host's values before the window is
    // shown.
    sync();
    host_->observe(this, [this] { scheduleSync(); });
    loadServer();
    server_->observe(this, [this] {
        // A change made elsewhere shows at once, unless the user is editing.
        if (serverField_->text() == loadedServer_) loadServer();
    });
}

QWidget* SettingsWindow::generalSection() {
    Section general = section(u"General"_s, this);
    launchAtLogin_ = new LaunchAtLoginRow(loginItem_);
    general.rows->addWidget(launchAtLogin_);
    allowControl_ = addHostToggle(general.rows, u"Permitir control de ratón y teclado"_s, {},
                                  &HostSettings::setAllowControl);
    receiveFiles_ = addHostToggle(
        general.rows, u"Permitir recibir archivos"_s,
        L(u"Lo que te envíen desde una sesión se guarda en %@."_s, shownFolderName(host_->filesFolder())),
        &HostSettings::setReceiveFiles);
    allowAudio_ = addHostToggle(general.rows, u"Permitir que oigan el sonido de este equipo"_s,
                                L(u"Quien se conecte podrá activar el sonido de este equipo desde su sesión. "
                                  u"Siempre empieza silenciado."_s),
                                &HostSettings::setAllowAudio);
    shareFiles_ =
        addHostToggle(general.rows, u"Permitir que descarguen archivos de este equipo"_s,
                      L(u"Quien pueda controlar este equipo también podrá ver los archivos de tu carpeta "
                        u"de inicio y descargarlos."_s),
                      &HostSettings::setShareFiles);
    return general.frame;
}

// The member pointer picks the setter, so one lambda serves every host toggle. It listens to
// clicked, which setChecked does not emit, so values shown by sync are not written back to the
// host.
QCheckBox* SettingsWindow::addHostToggle(QVBoxLayout* rows, const QString& titleKey,
                                         const QString& description, void (HostSettings::*set)(bool)) {
    auto* row = new ToggleRow(titleKey, description);
    rows->addWidget(row);
    connect(row->toggle(), &QCheckBox::clicked, this, [this, set](bool on) { (host_->*set)(on); });
    return row->toggle();
}

QWidget* SettingsWindow::qualitySection() {
    Section quality = section(u"Calidad al compartir este equipo"_s, this);
    quality_ = new QComboBox;
    for (const Quality& option : kQualities) {
        // The bit rate travels as the item's data: the handler below reads it and sync looks the
        // item up by it, so translated labels play no part.
        quality_->addItem(L(QString::fromUtf8(option.key)), option.bitsPerSecond);
    }
    // activated comes from the user's choice, not from the setCurrentIndex in sync.
    connect(quality_, &QComboBox::activated, this,
            [this](int index) { host_->setBitrate(quality_->itemData(index).toLongLong()); });
    auto* row = new QHBoxLayout;
    QLabel* title = plainLabel(L(u"Calidad"_s));
    title->setBuddy(quality_);
    row->addWidget(title);
    row->addStretch();
    row->addWidget(quality_);
    quality.rows->addLayout(row);
    quality.rows->addWidget(captionLabel(L(u"Con la pantalla quieta se envían muchos menos datos."_s), true));
    return quality.frame;
}

QWidget* SettingsWindow::advancedSection(const Parts& parts) {
    Section advanced = section(u"Avanzado"_s, this);
    serverField_ = new QLineEdit;
    serverField_->setClearButtonEnabled(false);
    connect(serverField_, &QLineEdit::returnPressed, this, &SettingsWindow::commitServer);
    auto* serverRow = new QHBoxLayout;
    QLabel* title = plainLabel(L(u"Servidor"_s));
    title->setBuddy(serverField_);
    serverRow->addWidget(title);
    serverRow->addWidget(serverField_, 1);
    advanced.rows->addLayout(serverRow);
    serverProblem_ = errorCaption();
    // textEdited is not emitted by setText, so a problem flagged by loadServer stays until the
    // user edits the field or a later check passes.
    connect(serverField_, &QLineEdit::textEdited, serverProblem_, &QWidget::hide);
    advanced.rows->addWidget(serverProblem_);
    advanced.rows->addWidget(captionLabel(L(u"Cambiar el servidor requiere reiniciar la app."_s), true));

    // Untranslated, versions "0.1.0" and "0.1.0 (protocolo 4)" read "0.1.0 · núcleo 0.1.0
    // (protocolo 4)".
    version_ = plainLabel(L(u"%@ · núcleo %@"_s, parts.appVersion, localizedCoreVersion(parts.coreVersion)));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(plainLabel(L(u"Versión"_s)));
    versionRow->addStretch();
    versionRow->addWidget(version_);
    advanced.rows->addLayout(versionRow);
    return advanced.frame;
}

bool SettingsWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A layout request follows when the content needs a different size, as when an error line
    // appears or goes; without this the fixed height would stay at its old value.
    if (event->type() == QEvent::LayoutRequest) fitHeight();
    return handled;
}

void SettingsWindow::fitHeight() {
    const int height = heightForWidth(kWidth);
    // heightForWidth gives -1 when nothing in the layout depends on the width; the size hint
    // serves then.
    setFixedHeight(height > 0 ? height : sizeHint().height());
}

void SettingsWindow::scheduleSync() {
    // Three notices in a row start one timer and cause one sync, which reads every value afresh.
    if (syncScheduled_) return;
    syncScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync, so that a change arriving during it can schedule another.
        syncScheduled_ = false;
        sync();
    });
}

void SettingsWindow::sync() {
    const std::pair<QCheckBox*, bool> toggles[] = {
        {allowControl_, host_->allowControl()},
        {receiveFiles_, host_->receiveFiles()},
        {allowAudio_, host_->allowAudio()},
        {shareFiles_, host_->shareFiles()},
    };
    for (const auto& [toggle, on] : toggles) {
        // Lives for one pass of the loop, silencing toggled for this box only while it is set.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    // A bit rate that is none of the options selects none.
    const QSignalBlocker quiet(quality_);
    // A host rate equal to kHostRates[1] selects index 1; findData returns -1 for an unlisted
    // rate, and that index clears the selection.
    quality_->setCurrentIndex(quality_->findData(host_->bitrate()));
}

void SettingsWindow::loadServer() {
    // Remembered as the baseline: while the field equals it there is no draft, so the observer may
    // reload and commitServer has nothing to do.
    loadedServer_ = server_->server();
    serverField_->setText(loadedServer_);
    // One written outside the program may name no address either.
    flagServerProblem(loadedServer_);
}

bool SettingsWindow::flagServerProblem(const QString& text) {
    const bool refused = !services::serviceAddressFrom(text);
    if (refused) {
        // A refusal caused by the port gets its own message; any other gets the general one about
        // the form.
        serverProblem_->setText(services::isRefusedForItsPort(text)
                                    ? L(u"El puerto debe ser un número del 1 al 65535."_s)
                                    : L(u"Escribe una dirección completa que empiece por https:// "
                                        u"(o por http:// si el servidor está en este equipo)."_s));
    }
    // Showing or hiding the line changes the content's height, which event() then follows.
    serverProblem_->setVisible(refused);
    return refused;
}

// Return, closing and hiding all come here, so one closing may call it twice. After a successful
// commit the second call finds the draft equal to loadedServer_ and returns; a refused draft is
// just flagged again.
void SettingsWindow::commitServer() {
    const QString draft = serverField_->text();
    if (draft == loadedServer_) return;
    if (flagServerProblem(draft)) return;
    // Set before setServer: if the model reports the change during that call, the observer finds
    // field and baseline equal and reloads the model's address. In the other order it would take
    // the field for an unfinished draft.
    loadedServer_ = draft;
    server_->setServer(draft);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    // Reopened, the window shows the model's values, not an old draft.
    if (!event->spontaneous()) {
        // A spontaneous show, such as a return from being minimised, skips this and keeps the
        // draft. Otherwise a draft refused at closing is replaced here by the stored address.
        loadServer();
        sync();
    }
    QWidget::showEvent(event);
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    commitServer();
    QWidget::closeEvent(event);
}

void SettingsWindow::hideEvent(QHideEvent* event) {
    // Hidden by the program, not minimised by the user.
    if (!event->spontaneous()) commitServer();
    QWidget::hideEvent(event);
}

}  // namespace ov::app
