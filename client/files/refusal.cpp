#include "client/files/refusal.hpp"

#include "proto/base/log.hpp"

namespace ov::client::files {

Refusal incomplete_refusal() {
    return {proto::FileRefusal::Incomplete, "El archivo ha llegado incompleto"};
}

Refusal io_refusal(std::error_code error) {
    log::warn("incoming file", {{"error", error.message()}});
    if (error == std::errc::no_space_on_device) {
        return {proto::FileRefusal::NoSpace, "No queda espacio en el disco del otro equipo"};
    }
    return {proto::FileRefusal::SaveFailed, "El otro equipo no ha podido guardar el archivo"};
}

}  // namespace ov::client::files
