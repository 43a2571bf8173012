#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace ov::app::testing {

// A text that C++ source writes as string literals, joined as the compiler
// joins adjacent literals ("a" "b" is "ab"), with \" \\ \n and \t read.
struct SourceText {
    QString text;
    // The line of its first literal, from 1.
    int line = 0;
    // Whether it is the first argument of a call to the localisation's L,
    // possibly through QStringLiteral: L("…"), kit::L(u"…"_s, n),
    // L(QStringLiteral("…")).
    bool localised = false;
};

// The texts of `source` in order, leaving out comments and character
// literals; raw strings count as texts.
std::vector<SourceText> sourceTexts(QStringView source);

}  // namespace ov::app::testing
