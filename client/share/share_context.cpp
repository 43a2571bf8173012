/*
 * Chooses the Spanish text a viewer gets for a refusal, which depends on the connection kind only
 * when a file is too large.
 */
#include "client/share/share_context.hpp"

namespace ov::client::share {

std::string_view refusal_text(proto::FileRefusal refusal, bool direct) {
    switch (refusal) {
        case proto::FileRefusal::Disabled:
            return "El otro equipo no comparte sus archivos (está desactivado en sus ajustes)";
        case proto::FileRefusal::NoControl:
            return "El otro equipo no te deja controlarlo ahora mismo, así que tampoco puedes descargar sus "
                   "archivos";
        case proto::FileRefusal::TooLarge:
            // The figures repeat direct_download_limit and relayed_download_limit in words, so a
            // change to either constant needs one here.
            return direct ? "El archivo supera los 2 GB, el máximo por archivo"
                          : "Sin conexión directa, el máximo es 100 MB por archivo";
        default:
            return "El otro equipo no ha podido leer el archivo";
    }
}

}  // namespace ov::client::share
