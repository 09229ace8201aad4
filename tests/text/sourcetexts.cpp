/*
 * Collects the English interface texts written in C++ sources, each with the place where it first
 * appears, and offers two helpers for format placeholders and table escaping. Every source is
 * turned into tokens by a small lexer, then a scanner pairs the brackets and looks for translation
 * calls and for braced Korean and English pairs. What is found goes into one SourceTexts shared by
 * all files of a folder: whole texts into its texts, and arguments that mix literals with other
 * code into its pieces, as places. Bracket pairing has to come before the search, which relies on
 * it to split arguments.
 */
#include "sourcetexts.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <optional>
#include <vector>

namespace kt {
namespace {

struct Token {
    enum Kind { identifier, literal, other } kind;
    QString text; // the identifier, the literal's value, or the punctuation
    int line;
};

bool isIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool isIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// Splits C++ source into just as much detail as the scanner needs: comments and directives vanish,
// literals are decoded. It keeps a reference to the source, which must outlive it, and one object
// serves for one run, since the position is not reset.
class Lexer {
public:
    explicit Lexer(const QString& source) : s_(source) {}

    std::vector<Token> run() {
        std::vector<Token> tokens;
        // Stays true across leading blanks, so an indented # still opens a directive, while a #
        // after other code on the line does not.
        bool lineStart = true;
        while (i_ < s_.size()) {
            const QChar c = s_[i_];
            if (c == u'\n') {
                ++line_;
                ++i_;
                lineStart = true;
                continue;
            }
            if (c.isSpace()) {
                ++i_;
                continue;
            }
            if (c == u'#' && lineStart) {
                skipDirective();
                continue;
            }
            lineStart = false;
            if (c == u'/' && peek(1) == u'/') {
                // Stops in front of the newline, so that the main loop counts the line.
                while (i_ < s_.size() && s_[i_] != u'\n')
                    ++i_;
            } else if (c == u'/' && peek(1) == u'*') {
                i_ += 2;
                while (i_ < s_.size() && !(s_[i_] == u'*' && peek(1) == u'/')) {
                    if (s_[i_] == u'\n') ++line_;
                    ++i_;
                }
                i_ += 2;
            } else if (c == u'"') {
                tokens.push_back({Token::literal, quoted(), line_});
            } else if (c == u'\'') {
                quoted(u'\'');
                tokens.push_back({Token::other, QStringLiteral("'c'"), line_});
            } else if (c.isDigit()) {
                // Numbers with digit separators (1'000) and suffixes, so the ' starts no literal.
                while (i_ < s_.size() &&
                       (isIdentPart(s_[i_]) || s_[i_] == u'.' || s_[i_] == u'\'' ||
                        ((s_[i_] == u'+' || s_[i_] == u'-') && (s_[i_ - 1] == u'e' || s_[i_ - 1] == u'E'))))
                    ++i_;
                // The value of a number does not matter to the scanner, only that something other
                // than a literal stands here.
                tokens.push_back({Token::other, QStringLiteral("0"), line_});
            } else if (isIdentStart(c)) {
                const qsizetype start = i_;
                while (i_ < s_.size() && isIdentPart(s_[i_]))
                    ++i_;
                const QString word = s_.mid(start, i_ - start);
                // A prefix counts only when the quote follows at once. Left as an identifier, the
                // u of u"Open" would make literalText refuse the whole argument.
                static const QSet<QString> prefixes{"u8", "u", "U", "L"};
                static const QSet<QString> rawPrefixes{"R", "u8R", "uR", "UR", "LR"};
                if (peek(0) == u'"' && prefixes.contains(word)) {
                    tokens.push_back({Token::literal, quoted(), line_});
                } else if (peek(0) == u'"' && rawPrefixes.contains(word)) {
                    // raw() moves line_ past the newlines in the literal, so the line where it
                    // starts is saved first.
                    const int at = line_;
                    tokens.push_back({Token::literal, raw(), at});
                } else if (peek(0) == u'\'' && prefixes.contains(word)) {
                    quoted(u'\'');
                    tokens.push_back({Token::other, QStringLiteral("'c'"), line_});
                } else {
                    tokens.push_back({Token::identifier, word, line_});
                }
            } else if ((c == u':' && peek(1) == u':') || (c == u'-' && peek(1) == u'>')) {
                // Kept as one token each, because isCall looks at the single token before a name
                // to see how it is qualified.
                tokens.push_back({Token::other, s_.mid(i_, 2), line_});
                i_ += 2;
            } else {
                tokens.push_back({Token::other, QString(c), line_});
                ++i_;
            }
        }
        return tokens;
    }

private:
    // Past the end this gives a null character, which equals none of the characters compared with
    // it, so callers need no bounds check.
    QChar peek(qsizetype ahead) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : QChar(); }

    void skipDirective() {
        // A backslash before the newline carries the directive on to the next line, so a whole
        // multi-line macro is skipped, literals included. The final newline is left for run() to
        // count.
        while (i_ < s_.size() && s_[i_] != u'\n') {
            if (s_[i_] == u'\\' && peek(1) == u'\n') {
                ++line_;
                ++i_;
            }
            ++i_;
        }
    }

    // At the opening quote: reads up to the closing one, undoing the escapes, and drops a
    // user-defined suffix such as _s.
    QString quoted(QChar quote = u'"') {
        QString value;
        ++i_;
        while (i_ < s_.size() && s_[i_] != quote && s_[i_] != u'\n') {
            QChar c = s_[i_++];
            // A backslash that is the last character of the source has nothing to escape and is
            // kept.
            if (c != u'\\' || i_ >= s_.size()) {
                value.append(c);
                continue;
            }
            c = s_[i_++];
            static constexpr QStringView letters = u"ntrabfv";
            // Matches letters position by position: n is at 0 in one and the newline at 0 in the
            // other. A change to either needs the same change in the other.
            static constexpr QStringView controls = u"\n\t\r\a\b\f\v";
            if (const qsizetype at = letters.indexOf(c); at >= 0) {
                value.append(controls[at]);
                continue;
            }
            switch (c.unicode()) {
            case u'u':
            case u'U': {
                const int digits = c == u'u' ? 4 : 8;
                bool ok = false;
                const char32_t code = s_.mid(i_, digits).toUInt(&ok, 16);
                i_ += digits;
                // fromUcs4 is needed because a code above FFFF, possible with \U, takes two UTF-16
                // units.
                if (ok) value.append(QString::fromUcs4(&code, 1));
                break;
            }
            case u'x': {
                const qsizetype start = i_;
                // Characters outside ASCII are replaced by g, which is no hex digit, so the loop
                // ends there and isxdigit never gets a value beyond its range.
                while (i_ < s_.size() && isxdigit(s_[i_].unicode() < 128 ? s_[i_].toLatin1() : 'g'))
                    ++i_;
                value.append(QChar(char16_t(s_.mid(start, i_ - start).toUInt(nullptr, 16))));
                break;
            }
            default:
                // An octal escape has up to three digits, the first already in c. For \101 the
                // code goes 1, then 8, then 65, which is A.
                if (c >= u'0' && c <= u'7') {
                    int code = c.unicode() - u'0';
                    for (int n = 0; n < 2 && i_ < s_.size() && s_[i_] >= u'0' && s_[i_] <= u'7'; ++n)
                        code = code * 8 + (s_[i_++].unicode() - u'0');
                    value.append(QChar(char16_t(code)));
                } else {
                    value.append(c); // \" \' \\ \?
                }
            }
        }
        ++i_;
        // A suffix left behind would become an identifier of its own, and literalText would then
        // refuse the text.
        while (i_ < s_.size() && isIdentPart(s_[i_]))
            ++i_;
        return value;
    }

    // At the quote of R"delim( ... )delim".
    QString raw() {
        ++i_;
        // What stands between the quote and this parenthesis is the delimiter, which may be empty.
        const qsizetype open = s_.indexOf(u'(', i_);
        if (open < 0) {
            i_ = s_.size();
            return {};
        }
        // For R"x(a)x" this is )x" so a plain )" inside the text does not end it.
        const QString end = u')' + s_.mid(i_, open - i_) + u'"';
        const qsizetype close = s_.indexOf(end, open + 1);
        // Without a closing mark the value runs to the end of the source.
        const qsizetype stop = close < 0 ? s_.size() : close;
        const QString value = s_.mid(open + 1, stop - open - 1);
        // Keeps the line numbers of all later tokens right.
        line_ += int(value.count(u'\n'));
        i_ = close < 0 ? s_.size() : close + end.size();
        return value;
    }

    const QString& s_;
    qsizetype i_ = 0;
    int line_ = 1;
};

// One Korean character is enough: a syllable, a jamo or a compatibility jamo. All three ranges lie
// below FFFF, so looking at single UTF-16 units suffices.
bool hasHangul(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0xAC00 && u <= 0xD7A3) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F))
            return true;
    }
    return false;
}

using Range = std::pair<size_t, size_t>; // [first, last) of the tokens

// A text written only as string literals: adjacent literals joined, in any of the Qt wrappers.
std::optional<QString> literalText(const std::vector<Token>& t, Range r) {
    // Besides the wrappers proper, this lists the namespaces that may stand before them, since kv
    // and Qt arrive as identifiers too.
    static const QSet<QString> wrappers{"QStringLiteral",
                                        "QLatin1String",
                                        "QLatin1StringView",
                                        "QString",
                                        "QStringView",
                                        "fromUtf8",
                                        "fromLatin1",
                                        "fromUtf16",
                                        "KV_EN",
                                        "KV_EN_C",
                                        "kv",
                                        "Qt"};
    static const QSet<QString> punctuation{"(", ")", "::"};
    QString text;
    // Tells an empty literal, which is a text, from QString(), which holds no literal and gives
    // nullopt.
    bool any = false;
    // Anything else, such as a plus, a comma or a variable, ends the attempt, so "a" "b" gives ab
    // while "a" + name gives nothing.
    for (size_t k = r.first; k < r.second; ++k) {
        if (t[k].kind == Token::literal) {
            text += t[k].text;
            any = true;
        } else if (!(t[k].kind == Token::identifier ? wrappers : punctuation).contains(t[k].text)) {
            return std::nullopt;
        }
    }
    if (!any) return std::nullopt;
    return text;
}

bool hasLiteral(const std::vector<Token>& t, Range r) {
    for (size_t k = r.first; k < r.second; ++k)
        if (t[k].kind == Token::literal) return true;
    return false;
}

// Works on tokens, file name and result by reference, so it must not outlive them. run() fills
// match before anything reads it.
struct Scanner {
    const std::vector<Token>& t;
    const QString& file;
    SourceTexts& into;
    std::vector<size_t> match; // index of the closing bracket of each opening one

    void pairBrackets() {
        // 0 stands for no match. It cannot be a real one, as a closing bracket comes after its
        // opening one.
        match.assign(t.size(), 0);
        std::vector<size_t> open;
        for (size_t k = 0; k < t.size(); ++k) {
            // A bracket inside a string literal is skipped here because its token has another
            // kind.
            if (t[k].kind != Token::other) continue;
            const QString& p = t[k].text;
            if (p == u"(" || p == u"{" || p == u"[") {
                open.push_back(k);
            } else if ((p == u")" || p == u"}" || p == u"]") && !open.empty()) {
                match[open.back()] = k;
                open.pop_back();
            }
        }
    }

    // The top-level elements between the bracket at `k` and its match.
    std::vector<Range> elements(size_t k) const {
        std::vector<Range> out;
        const size_t end = match[k];
        // Covers both an empty pair, where the end is k + 1, and an unmatched bracket, where it is
        // 0.
        if (end <= k + 1) return out;
        size_t start = k + 1;
        for (size_t j = k + 1; j < end; ++j) {
            if (t[j].kind == Token::other && (t[j].text == u"(" || t[j].text == u"{" || t[j].text == u"[") &&
                match[j] > j) {
                // Jumps over a nested pair so its commas do not split: f(a, g(b, c)) has two
                // elements, not three.
                j = match[j];
            } else if (t[j].kind == Token::other && t[j].text == u",") {
                out.push_back({start, j});
                start = j + 1;
            }
        }
        out.push_back({start, end});
        return out;
    }

    void add(const QString& text, int line) {
        // A text met again keeps its first place, stored in the form src/a.cpp:12.
        if (!into.texts.contains(text)) into.texts.insert(text, file + u':' + QString::number(line));
    }

    // The argument that holds the English text of a call.
    void take(Range r) {
        // An element can be empty, as after a trailing comma, and the lines below read its first
        // token.
        if (r.first >= r.second) return;
        if (const auto text = literalText(t, r)) {
            add(*text, t[r.first].line);
            return;
        }
        // A nested call is read where it stands; a variable comes from a table read elsewhere.
        static const QSet<QString> calls{"L", "translate", "localizedFormat", "uiText", "KV_EN", "KV_EN_C"};
        if (t[r.first].kind == Token::identifier && calls.contains(t[r.first].text)) return;
        // A qualified call is three tokens, kv, :: and the name, so the name is at first + 2.
        if (t[r.first].kind == Token::identifier && t[r.first].text == u"kv" && r.first + 2 < r.second &&
            calls.contains(t[r.first + 2].text))
            return;
        // Literals mixed with other code cannot be read as one text, so the place is noted. An
        // argument without any literal is passed over silently.
        if (hasLiteral(t, r)) into.pieces.append(file + u':' + QString::number(t[r.first].line));
    }

    bool isCall(size_t k) const {
        // Requires a closed parenthesis. Empty arguments pass, since their closing bracket is at k
        // + 2.
        if (k + 1 >= t.size() || t[k + 1].text != u"(" || match[k + 1] <= k + 1) return false;
        if (k == 0) return true;
        const Token& before = t[k - 1];
        if (before.text == u"." || before.text == u"->") return false; // painter.translate(...)
        // Of the qualified names, only those directly behind kv:: count, so
        // QCoreApplication::translate is left out.
        if (before.text == u"::") return k >= 2 && t[k - 2].text == u"kv";
        return true;
    }

    void run() {
        pairBrackets();
        // Goes on token by token even after a hit, so calls and braces nested in an argument get
        // their own turn.
        for (size_t k = 0; k < t.size(); ++k) {
            const Token& token = t[k];
            if (token.kind == Token::identifier && isCall(k)) {
                const auto args = elements(k + 1);
                // The number of arguments is part of the test: L carries its English text second,
                // the one-argument calls carry it first.
                if (token.text == u"L" && args.size() == 2)
                    take(args[1]);
                else if ((token.text == u"translate" || token.text == u"KV_EN" || token.text == u"KV_EN_C") &&
                         args.size() == 1)
                    take(args[0]);
                else if (token.text == u"localizedFormat" && !args.empty())
                    take(args[0]);
            } else if (token.kind == Token::other && token.text == u"{" && match[k] > k) {
                const auto items = elements(k);
                // Code blocks and longer initialisers come through here as well; anything without
                // exactly two elements is no pair.
                if (items.size() != 2) continue;
                // Both sides must be pure literals, with Hangul in the first and none in the
                // second, so the order Korean, English matters.
                const auto ko = literalText(t, items[0]);
                const auto en = literalText(t, items[1]);
                // A Korean name with a folder ({"Ollama 모델", "/.ollama/models"}) is no text pair.
                if (ko && en && hasHangul(*ko) && !hasHangul(*en) && !en->trimmed().isEmpty() &&
                    !en->startsWith(u'/') && !en->startsWith(u'~'))
                    add(*en, t[items[1].first].line);
            }
        }
    }
};

} // namespace

// Adds to what into already holds, so calls for several files build up one result, and the order
// of calls decides which place a repeated text gets.
void gatherTexts(const QString& source, const QString& file, SourceTexts& into) {
    const std::vector<Token> tokens = Lexer(source).run();
    Scanner{tokens, file, into, {}}.run();
}

SourceTexts gatherSourceTexts(const QString& folder, const QString& relativeTo) {
    SourceTexts out;
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort(); // the first place of a text does not depend on the directory order
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            // Recorded among the pieces, so that a file that cannot be opened shows in the result.
            out.pieces.append(path + QStringLiteral(": unreadable"));
            continue;
        }
        QString name = path;
        // The extra 1 drops the slash, so relativeTo is expected without one at its end:
        // /p/src/a.cpp relative to /p gives src/a.cpp.
        if (name.startsWith(relativeTo)) name = name.mid(relativeTo.size() + 1);
        gatherTexts(QString::fromUtf8(file.readAll()), name, out);
    }
    return out;
}

QStringList placeholders(const QString& format) {
    // The same reading as fillFormat: %%, %@, %d %ld %lld, %f %.Nf; any other % is plain text.
    QStringList out;
    const qsizetype size = format.size();
    // Stops one short of the end, as a lone % in last place is plain text.
    for (qsizetype i = 0; i + 1 < size; ++i) {
        if (format[i] != u'%') continue;
        qsizetype j = i + 1;
        if (format[j] == u'%' || format[j] == u'@') {
            out.append(format.mid(i, 2));
            // Skips the second character too, so %%d yields %% and not also %d.
            i = j;
            continue;
        }
        if (format[j] == u'.' || format[j] == u'f') {
            if (format[j] == u'.') {
                ++j;
                // Takes at most two digits of precision: %.2f is a placeholder, %.123f is not.
                for (int d = 0; d < 2 && j < size && format[j] >= u'0' && format[j] <= u'9'; ++d)
                    ++j;
            }
            if (j < size && format[j] == u'f') {
                out.append(format.mid(i, j + 1 - i));
                i = j;
            }
            // Without a match i stays put, so the search resumes right after this % and still
            // finds the %d in %.%d.
            continue;
        }
        // Takes at most two l, so %lld counts and a third l makes it plain text.
        for (int l = 0; l < 2 && j < size && format[j] == u'l'; ++l)
            ++j;
        if (j < size && format[j] == u'd') {
            out.append(format.mid(i, j + 1 - i));
            i = j;
        }
    }
    return out;
}

// Works character by character, so the backslashes it adds are not escaped again. The result holds
// no raw tab or newline and fits in one line.
QString escapedForTable(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    // A leading # becomes \#. This cannot be confused with a text that itself starts with \#
    // because that backslash has been doubled above.
    if (out.startsWith(u'#')) out.prepend(u'\\');
    return out;
}

} // namespace kt
