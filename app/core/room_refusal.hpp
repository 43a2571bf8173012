#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace ov::app {

// The engine's text for a full disk of this computer.
inline constexpr QStringView noSpaceHere = u"No queda espacio en el disco de este equipo";

// A refusal for room comes from the engine as its text, ": " and the free
// space the disk would need, in bytes. That space, when `error` is `text`
// in that form; nothing for any other error.
std::optional<std::uint64_t> roomNeeded(QStringView error, QStringView text);

}  // namespace ov::app
