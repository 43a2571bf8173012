#include "app/viewer/transfer_error_text.hpp"

#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>

#include "app/theme/byte_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

struct RoomText {
    QStringView engine;  // the engine's text, before the room it needs
    QStringView shown;   // what the session says, the room in place of %@
};

constexpr std::array<RoomText, 2> roomTexts{{
    {u"No queda espacio en el disco de este equipo",
     u"No hay espacio suficiente en el disco de este equipo: hacen falta %@ libres para guardarlo "
     u"(Orvane siempre deja algo de espacio libre)"},
    {u"No queda espacio en el disco del otro equipo",
     u"No hay espacio suficiente en el disco del otro equipo: hacen falta %@ libres para guardarlo "
     u"(Orvane siempre deja algo de espacio libre)"},
}};

bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

}  // namespace

QString transferErrorText(const QString& error) {
    const qsizetype cut = error.lastIndexOf(QStringLiteral(": "));
    if (cut < 0) return kit::L(error);
    const QStringView lead = QStringView(error).first(cut);
    const QStringView digits = QStringView(error).sliced(cut + 2);
    bool read = false;
    const qulonglong room = digits.toULongLong(&read);
    if (!read || !allDigits(digits)) return kit::L(error);
    const auto text = std::find_if(roomTexts.begin(), roomTexts.end(),
                                   [&](const RoomText& candidate) { return candidate.engine == lead; });
    if (text == roomTexts.end()) return kit::L(error);
    const auto bytes = static_cast<qint64>(
        std::min<qulonglong>(room, static_cast<qulonglong>(std::numeric_limits<qint64>::max())));
    return kit::L(text->shown.toString(), formatBytes(bytes, kit::appLocale()));
}

}  // namespace ov::app
