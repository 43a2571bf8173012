/*
 * Splits C++ source into its string literals, its comments and the code left over, in a single
 * forward pass. The reader tries a comment or character literal first, then a string literal, and
 * otherwise copies one character to the code, so a quote inside a comment never opens a text.
 * Neighbouring literals are joined into one text, which keeps the line it began on and the call it
 * was passed to. Position, line and comments are shared state that only moves on, so a reader
 * serves one read and each call makes its own.
 */
#include "tests/app/shell/source_texts.hpp"

#include <QRegularExpression>

namespace ov::app::testing {
namespace {

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Reads C++ source one token of interest at a time: comments, character
// literals and string literals, with everything else stepped over.
class SourceReader {
public:
    // Only a view is kept, so the source must outlive the reader.
    explicit SourceReader(QStringView source) : source_(source) {}

    SourceReading read() {
        SourceReading found;
        while (position_ < source_.size()) {
            if (skipCommentOrCharacter()) {
                found.code += u' ';
                continue;
            }
            if (const qsizetype start = literalStart(position_); start >= 0) {
                found.texts.push_back(joinedText(start));
                found.code += u' ';
                continue;
            }
            found.code += at(position_);
            advance();
        }
        found.comments = std::move(comments_);
        return found;
    }

private:
    // Gives a null character past the end, so looking ahead needs no bounds check.
    QChar at(qsizetype index) const { return index < source_.size() ? source_[index] : QChar(); }

    // Counts the line breaks it passes, so every skip has to go through here for the line number
    // to stay right. It stops at the end of the source.
    void advance(qsizetype count = 1) {
        for (qsizetype i = 0; i < count && position_ < source_.size(); ++i) {
            if (source_[position_] == u'\n') ++line_;
            ++position_;
        }
    }

    bool skipCommentOrCharacter() {
        if (at(position_) == u'/' && at(position_ + 1) == u'/') {
            advance(2);
            const qsizetype start = position_;
            while (position_ < source_.size() && at(position_) != u'\n') advance();
            // The line break isn't part of the comment and stays for the next step.
            comments_.push_back(source_.sliced(start, position_ - start).toString());
            return true;
        }
        if (at(position_) == u'/' && at(position_ + 1) == u'*') {
            advance(2);
            const qsizetype start = position_;
            while (position_ < source_.size() && !(at(position_) == u'*' && at(position_ + 1) == u'/'))
                advance();
            comments_.push_back(source_.sliced(start, position_ - start).toString());
            advance(2);
            return true;
        }
        if (at(position_) == u'\'' && opensCharacter(position_)) {
            advance();
            // A backslash takes the next character with it, so the quote in '\'' doesn't end the
            // literal early.
            while (position_ < source_.size() && at(position_) != u'\'')
                advance(at(position_) == u'\\' ? 2 : 1);
            advance();
            return true;
        }
        return false;
    }

    // Whether the quote at `index` opens a character literal ('a', u'"')
    // rather than separating digit groups (1'000).
    bool opensCharacter(qsizetype index) const {
        // Looks at the whole word before the quote: "1" in 1'000 makes it a separator, while
        // nothing or "u8" makes it a literal.
        qsizetype start = index;
        while (start > 0 && isWordCharacter(at(start - 1))) --start;
        const QStringView before = source_.sliced(start, index - start);
        return before.isEmpty() || before == u"u" || before == u"U" || before == u"L" || before == u"u8";
    }

    // Where the literal that begins at `index` (prefix included) opens its
    // quote, or -1 when no literal begins there.
    qsizetype literalStart(qsizetype index) const {
        // A prefix must begin a word, so the last letter of a longer name isn't taken for one.
        if (index > 0 && isWordCharacter(at(index - 1))) return -1;
        // The quote must follow the prefix directly, so at most one entry fits: for u8R"(x)" the
        // entry u8 fails on the R, and u8R gives index + 3.
        for (const QStringView prefix : {u"u8R", u"uR", u"UR", u"LR", u"R", u"u8", u"u", u"U", u"L", u""}) {
            if (source_.sliced(index).startsWith(prefix) && at(index + prefix.size()) == u'"') {
                return index + prefix.size();
            }
        }
        return -1;
    }

    // Reads the literal whose quote is at `quote`, and the literals right
    // after it, into one text.
    SourceText joinedText(qsizetype quote) {
        // The position is still before the prefix here, so the line and the call are those of the
        // first literal, however many are joined.
        SourceText text{.text = {}, .line = line_, .call = callOpenedAt(position_)};
        for (;;) {
            const bool raw = quote > 0 && at(quote - 1) == u'R';
            // Steps over the prefix and the quote: three characters for u8".
            advance(quote - position_ + 1);
            text.text += raw ? rawBody() : body();
            while (isWordCharacter(at(position_))) advance();  // a suffix such as _s
            const qsizetype next = nextLiteral();
            if (next < 0) return text;
            quote = next;
        }
    }

    QString body() {
        QString content;
        while (position_ < source_.size() && at(position_) != u'"') {
            if (at(position_) == u'\\') {
                const QChar escaped = at(position_ + 1);
                // Only \n and \t are turned into what they mean; other escapes keep the character
                // after the backslash, so \" gives a plain quote.
                content += escaped == u'n' ? QChar(u'\n') : escaped == u't' ? QChar(u'\t') : escaped;
                advance(2);
            } else {
                content += at(position_);
                advance();
            }
        }
        advance();
        return content;
    }

    QString rawBody() {
        const qsizetype open = source_.indexOf(u'(', position_);
        // The delimiter stands between the quote and the parenthesis. R"x(a"b)x" closes at )x", so
        // the quote inside stays in the content a"b.
        const QString closing = u')' + source_.sliced(position_, open - position_).toString() + u'"';
        const qsizetype close = source_.indexOf(closing, open);
        const QString content = source_.sliced(open + 1, close - open - 1).toString();
        advance(close + closing.size() - position_);
        return content;
    }

    // The quote of a literal that follows after only spaces and comments;
    // -1, without moving, when something else follows.
    qsizetype nextLiteral() {
        const qsizetype saved = position_;
        const int savedLine = line_;
        const std::size_t savedComments = comments_.size();
        for (;;) {
            while (at(position_).isSpace()) advance();
            if (at(position_) == u'/' && (at(position_ + 1) == u'/' || at(position_ + 1) == u'*')) {
                skipCommentOrCharacter();
                continue;
            }
            break;
        }
        const qsizetype quote = literalStart(position_);
        if (quote < 0) {
            // Undoes the look ahead, comments included, since read() will pass over the same
            // stretch again and would otherwise record them twice.
            position_ = saved;
            line_ = savedLine;
            comments_.resize(savedComments);
        }
        return quote;
    }

    // The function whose call the code just before `index` opens; empty
    // when it opens none.
    QString callOpenedAt(qsizetype index) const {
        // The call must open right before the literal, with at most one string wrapper between:
        // ov::f(QStringLiteral( gives ov::f, while f(a, gives nothing.
        static const QRegularExpression call(
            QStringLiteral(R"((?:^|[^\w:])((?:\w+::)*\w+)\(\s*)"
                           R"((?:(?:QStringLiteral|QString::fromUtf8|QLatin1String|std::string)\(\s*)?$)"));
        static const QStringList wrappers{QStringLiteral("QStringLiteral"),
                                          QStringLiteral("QString::fromUtf8"),
                                          QStringLiteral("QLatin1String"), QStringLiteral("std::string")};
        // A window of 120 characters limits the search for each literal.
        const qsizetype from = std::max<qsizetype>(0, index - 120);
        const QString name = call.match(source_.sliced(from, index - from)).captured(1);
        // A wrapper with no call around it is matched as the call itself, which counts as none.
        return wrappers.contains(name) ? QString() : name;
    }

    QStringView source_;
    qsizetype position_ = 0;
    int line_ = 1;
    std::vector<QString> comments_;
};

}  // namespace

bool SourceText::localised() const {
    // The second test includes the colons, so a name such as HTML doesn't pass for its last
    // letter.
    return call == u"L" || call.endsWith(u"::L");
}

SourceReading readSource(QStringView source) {
    return SourceReader(source).read();
}

std::vector<SourceText> sourceTexts(QStringView source) {
    return readSource(source).texts;
}

}  // namespace ov::app::testing
