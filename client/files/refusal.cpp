/*
 * Builds the refusals that end a transfer, each a kind with the Spanish text for the sending side.
 * The makers all go through refusal, which takes its text from refusal_text, so a kind reads the
 * same whichever check or error led to it.
 */
#include "client/files/refusal.hpp"

#include "proto/base/log.hpp"

namespace ov::client::files {

std::string refusal_text(proto::FileRefusal kind) {
    switch (kind) {
        case proto::FileRefusal::Disabled:
            return "El otro equipo no acepta archivos (está desactivado en sus ajustes)";
        case proto::FileRefusal::NoControl:
            return "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes enviarle "
                   "archivos";
        case proto::FileRefusal::TooLarge:
            return "El archivo es demasiado grande";
        case proto::FileRefusal::NoSpace:
            return "No queda espacio en el disco del otro equipo";
        case proto::FileRefusal::Incomplete:
            return "El archivo ha llegado incompleto";
        // These two, and a value outside the enumerators, leave the switch for the general save
        // failure below.
        case proto::FileRefusal::SaveFailed:
        case proto::FileRefusal::Reserved:
            break;
    }
    return "El otro equipo no ha podido guardar el archivo";
}

std::string with_room_needed(std::string_view text, std::uint64_t room_needed) {
    // For example, "Sin espacio" and 5000 give "Sin espacio: 5000", with no unit or digit
    // grouping.
    return std::string(text) + ": " + std::to_string(room_needed);
}

Refusal refusal(proto::FileRefusal kind) {
    return {kind, refusal_text(kind), std::nullopt};
}

Refusal no_room_refusal(std::uint64_t room_needed) {
    Refusal no_room = refusal(proto::FileRefusal::NoSpace);
    no_room.room_needed = room_needed;
    return no_room;
}

Refusal incomplete_refusal() {
    return refusal(proto::FileRefusal::Incomplete);
}

Refusal io_refusal(std::error_code error) {
    log::warn("incoming file", {{"error", error.message()}});
    // Matches ENOSPC; an exceeded quota (EDQUOT) is a different error and becomes SaveFailed. No
    // room_needed is set here, since the file's size is not known.
    return refusal(error == std::errc::no_space_on_device ? proto::FileRefusal::NoSpace
                                                          : proto::FileRefusal::SaveFailed);
}

}  // namespace ov::client::files
