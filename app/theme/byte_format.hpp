#pragma once

#include <QLocale>
#include <QString>
#include <QtGlobal>

namespace ov::app {

// A file size as a person reads it, in decimal multiples (1 KB = 1000 bytes):
// "Zero KB", "1 byte", "640 bytes", "2 KB", "1.5 MB", "1.25 GB"; kilobytes
// are whole, megabytes carry one decimal and larger units two, without
// trailing zeros. Numbers and words follow `locale`.
QString formatBytes(qint64 bytes, const QLocale& locale);

}  // namespace ov::app
