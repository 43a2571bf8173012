#include "app/theme/l10n.hpp"

#include <QCoreApplication>

namespace ov::app::l10n {

QString L(const QString& key) {
    // The application's string tables are installed as Qt translators; a key
    // without an entry comes back unchanged.
    return QCoreApplication::translate("Orvane", key.toUtf8().constData());
}

QLocale appLocale() {
    const QString first = QLocale::system().uiLanguages().value(0);
    if (first == u"en" || first.startsWith(u"en-") || first.startsWith(u"en_")) {
        return QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

}  // namespace ov::app::l10n
