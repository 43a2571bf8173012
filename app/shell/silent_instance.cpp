/*
 * Reports an unresponsive instance twice: first as a log line, then as a modal dialog built by
 * `otherInstanceNotice`. The builder is separate from the call that shows it, so the box can be
 * had without blocking.
 */
#include "app/shell/silent_instance.hpp"

#include <QMessageBox>
#include <QPushButton>

#include "app/core/log.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

using kit::L;
using namespace Qt::StringLiterals;

constexpr Logger shellLog{"Orvane: "};

}  // namespace

void tellOtherInstanceDoesNotAnswer(const QString& profileFolder, qint64 process) {
    // Zero or less counts as unknown; 4321 gives "process 4321".
    const QString holder = process > 0 ? QStringLiteral("process %1").arg(process) : u"an unknown process"_s;
    shellLog.warning(
        QStringLiteral("the Orvane instance that holds the profile %1 (%2) does not answer; end it "
                       "and start Orvane again")
            .arg(profileFolder, holder));
    // This blocks until the dialog is closed, so the log line has to come first. The temporary
    // pointer keeps the box alive until exec returns.
    otherInstanceNotice(process)->exec();
}

std::unique_ptr<QMessageBox> otherInstanceNotice(qint64 process) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Warning, u"Orvane"_s,
                                      L(u"Orvane ya está abierto, pero no responde."_s), QMessageBox::Ok);
    box->setInformativeText(
        process > 0
            ? L(u"Finaliza el proceso «orvane» con ID %@ en el monitor del sistema y vuelve a abrir Orvane."_s,
                QString::number(process))
            : L(u"Finaliza el proceso «orvane» en el monitor del sistema y vuelve a abrir Orvane."_s));
    // Replaces the standard button's own text so that it goes through `L` like the rest of the
    // dialog.
    box->button(QMessageBox::Ok)->setText(L(u"OK"_s));
    return box;
}

}  // namespace ov::app
