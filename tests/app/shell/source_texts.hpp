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
    // The function it is the first argument of, as the call names it,
    // possibly through QStringLiteral or a string's constructor: "L" for
    // L("…") and L(QStringLiteral("…")), "kit::L" for kit::L(u"…"_s, n),
    // "CoreError::invalid_argument", "context" for x.context("…"); empty
    // when it is not a first argument.
    QString call;
    // Whether that function is the localisation's L.
    bool localised() const;
};

// The texts of `source` in order, leaving out comments and character
// literals; raw strings count as texts.
std::vector<SourceText> sourceTexts(QStringView source);

// What `source` writes: its texts, as sourceTexts() reads them, its
// comments in order, each without its // or its /* and */, and its code
// without either.
struct SourceReading {
    std::vector<SourceText> texts;
    std::vector<QString> comments;
    QString code;
};
SourceReading readSource(QStringView source);

}  // namespace ov::app::testing
