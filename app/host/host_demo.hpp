#pragma once

#include <QStringList>

namespace ov::app {

// The comparison code that demo sessions show, on the host and the viewer side.
inline constexpr const char* demoSecurityCode = "482 915";

// The files the demo viewer downloaded.
inline QStringList demoDownloadedNames() {
    return {QStringLiteral("Presupuesto Talleres Ribera.pdf"), QStringLiteral("Inventario almacén.xlsx")};
}

}  // namespace ov::app
