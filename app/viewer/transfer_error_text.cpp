/*
 * Rewords transfer errors for the user. An error that roomNeeded recognises by one of the engine's
 * texts in the table gets that row's fuller sentence, with the needed space formatted for the
 * app's locale; any other error is passed to the localisation as it is.
 */
#include "app/viewer/transfer_error_text.hpp"

#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>

#include "app/core/room_refusal.hpp"
#include "app/theme/byte_format.hpp"
#include "kit/l10n/localisation.hpp"

namespace ov::app {
namespace {

struct RoomText {
    QStringView engine;  // the engine's text, before the room it needs
    QStringView shown;   // what the session says, the room in place of %@
};

constexpr std::array<RoomText, 2> roomTexts{{
    {noSpaceHere,
     u"No hay espacio suficiente en el disco de este equipo: hacen falta %@ libres para guardarlo "
     u"(Orvane siempre deja algo de espacio libre)"},
    {u"No queda espacio en el disco del otro equipo",
     u"No hay espacio suficiente en el disco del otro equipo: hacen falta %@ libres para guardarlo "
     u"(Orvane siempre deja algo de espacio libre)"},
}};

}  // namespace

QString transferErrorText(const QString& error) {
    for (const RoomText& text : roomTexts) {
        if (const std::optional<std::uint64_t> room = roomNeeded(error, text.engine)) {
            // The count is unsigned but is formatted as a signed number, so it is capped at the
            // largest qint64; a bigger one would otherwise turn negative.
            const auto bytes = static_cast<qint64>(std::min<std::uint64_t>(
                *room, static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())));
            return kit::L(text.shown.toString(), formatBytes(bytes, kit::appLocale()));
        }
    }
    return kit::L(error);
}

}  // namespace ov::app
