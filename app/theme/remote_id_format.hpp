#pragma once

#include <QString>
#include <QStringView>

// Cleaning and printing of nine-digit remote IDs.
namespace ov::app::RemoteIDFormat {

// The first nine decimal digits of `text`, in order, each written as its
// ASCII digit (digits of other scripts and full-width digits are folded);
// every other character, other numerals included, is dropped.
QString digits(QStringView text);

// The same digits grouped by three from the left with single spaces:
// "123 456 789", "123 45", "" for a text without digits.
QString format(QStringView text);

}  // namespace ov::app::RemoteIDFormat
