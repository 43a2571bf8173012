/*
 * Shows each outcome of an update check in a message box without waiting for an answer, so the
 * calls return at once. messageWindow builds the box for all three outcomes, and an offer adds a
 * button whose click goes through openPage, the same path that opens a page without asking.
 */
#include "app/settings/update_dialogs.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/core/program_start.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

// A message window that deletes itself when closed; every text is plain,
// the details too (they may come from the feed).
QMessageBox* messageWindow(QMessageBox::Icon icon, const QString& title, const QString& text,
                           const QString& details) {
    auto* box = new QMessageBox(icon, title, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(details);
    // The informative text has a label of its own, which setInformativeText creates, so this loop
    // has to run after it; otherwise notes from the feed could be shown as rich text.
    for (QLabel* label : box->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    return box;
}

}  // namespace

void UpdateDialogs::offer(const UpdateOffer& offer) {
    QMessageBox* box =
        messageWindow(QMessageBox::Information, L(u"Actualizaciones"_s),
                      L(u"Orvane %@ ya está disponible."_s, offer.release.version), offer.notes);
    QPushButton* download = box->addButton(L(u"Ver la descarga"_s), QMessageBox::AcceptRole);
    box->addButton(L(u"Más tarde"_s), QMessageBox::RejectRole);
    box->setDefaultButton(download);
    // The box outlives this call while `offer` is just a reference, so the click handler carries
    // its own copy of the address.
    const QUrl page = offer.page;
    connect(download, &QPushButton::clicked, this, [this, page] { openPage(page); });
    box->show();
}

void UpdateDialogs::upToDate(const QString& runningVersion) {
    messageWindow(QMessageBox::Information, L(u"Actualizaciones"_s),
                  L(u"Ya tienes la versión más reciente."_s),
                  L(u"Orvane %@ es la última versión publicada."_s, runningVersion))
        ->show();
}

void UpdateDialogs::checkFailed(const QString& reason) {
    messageWindow(QMessageBox::Warning, L(u"Actualizaciones"_s),
                  L(u"No se ha podido buscar actualizaciones."_s), reason)
        ->show();
}

void UpdateDialogs::openPage(const QUrl& page) {
    openWithDesktop(page);
}

}  // namespace ov::app
