#pragma once

#include <QStringList>

namespace ov::app {

// The files the demo viewer downloaded.
inline QStringList demoDownloadedNames() {
    return {QStringLiteral("Presupuesto Talleres Ribera.pdf"), QStringLiteral("Inventario almacén.xlsx")};
}

}  // namespace ov::app
