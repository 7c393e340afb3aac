#include "files/GitPattern.h"

#include <cctype>

namespace
{

bool isWildcard(char c)
{
    return c == '*' || c == '?' || c == '[' || c == '\\';
}

// Trailing spaces are dropped, but not one escaped with a backslash.
QByteArrayView withoutTrailingSpaces(QByteArrayView line)
{
    qsizetype end = line.size();
    qsizetype firstTrailingSpace = -1;
    for (qsizetype i = 0; i < end; ++i) {
        if (line[i] == ' ') {
            if (firstTrailingSpace < 0)
                firstTrailingSpace = i;
            continue;
        }
        if (line[i] == '\\' && ++i == end)
            return line; // a last backslash escapes nothing: the line stays as it is
        firstTrailingSpace = -1;
    }
    return firstTrailingSpace < 0 ? line : line.first(firstTrailingSpace);
}

// Whether byte `c` is of the class "[:name:]" names; nothing for a name no class has.
std::optional<bool> inNamedClass(QByteArrayView name, unsigned char c)
{
    // ASCII only, whatever the locale, as Git has it.
    const int ch = c < 0x80 ? c : -1;
    const auto is = [&](int (*test)(int)) { return ch >= 0 && test(ch) != 0; };
    if (name == "alnum")
        return is(isalnum);
    if (name == "alpha")
        return is(isalpha);
    if (name == "blank")
        return ch == ' ' || ch == '\t';
    if (name == "cntrl")
        return is(iscntrl);
    if (name == "digit")
        return is(isdigit);
    if (name == "graph")
        return is(isgraph);
    if (name == "lower")
        return is(islower);
    if (name == "print")
        return is(isprint);
    if (name == "punct")
        return is(ispunct);
    if (name == "space")
        return is(isspace);
    if (name == "upper")
        return is(isupper);
    if (name == "xdigit")
        return is(isxdigit);
    return std::nullopt;
}

// The matching of one pattern against one text. A failed match tells how far it failed:
// past the end of the text (no later start can match either), or at a "/" that a single "*"
// could not cross (only an enclosing "**" may try further). These two stop the search early
// and keep its time polynomial.
class Wildcard
{
public:
    enum class Outcome { Match, NoMatch, AbortAll, AbortToStarStar };

    Wildcard(QByteArrayView pattern, QByteArrayView text, bool pathname)
        : m_pattern(pattern), m_text(text), m_pathname(pathname)
    {
    }

    Outcome match(qsizetype p, qsizetype t) const
    {
        for (; p < m_pattern.size(); ++p, ++t) {
            const unsigned char pc = m_pattern[p];
            if (t >= m_text.size() && pc != '*')
                return Outcome::AbortAll;
            const unsigned char tc = t < m_text.size() ? m_text[t] : 0;
            switch (pc) {
            case '\\':
                // A last backslash stands for nothing, which no byte of a name is.
                if (++p == m_pattern.size() || tc != static_cast<unsigned char>(m_pattern[p]))
                    return Outcome::NoMatch;
                break;
            case '?':
                if (m_pathname && tc == '/')
                    return Outcome::NoMatch;
                break;
            case '[': {
                const ClassMatch found = inClass(p, tc);
                if (found.abort)
                    return Outcome::AbortAll;
                if (found.matched == found.negated || (m_pathname && tc == '/'))
                    return Outcome::NoMatch;
                p = found.closing;
                break;
            }
            case '*': {
                const Star star = matchStar(p, t);
                if (star.outcome)
                    return *star.outcome;
                // One "*" before a "/": the text's next "/" meets the pattern's.
                p = star.pattern;
                t = star.text;
                break;
            }
            default:
                if (tc != pc)
                    return Outcome::NoMatch;
                break;
            }
        }
        return t >= m_text.size() ? Outcome::Match : Outcome::NoMatch;
    }

private:
    struct ClassMatch {
        bool abort = false;
        bool matched = false;
        bool negated = false;
        qsizetype closing = 0; // the "]" that ends it
    };
    struct Star {
        std::optional<Outcome> outcome;
        qsizetype pattern = 0;
        qsizetype text = 0;
    };

    unsigned char patternAt(qsizetype i) const
    {
        return i < m_pattern.size() ? static_cast<unsigned char>(m_pattern[i]) : 0;
    }

    // The stars at `p` (one, or several); the text from `t`.
    Star matchStar(qsizetype p, qsizetype t) const
    {
        qsizetype rest = p + 1;
        bool crossesSlashes = !m_pathname;
        if (patternAt(rest) == '*') {
            const bool afterSlash = p == 0 || m_pattern[p - 1] == '/';
            while (patternAt(rest) == '*')
                ++rest;
            const unsigned char next = patternAt(rest);
            const bool beforeSlash = rest == m_pattern.size() || next == '/' ||
                                     (next == '\\' && patternAt(rest + 1) == '/');
            crossesSlashes = afterSlash && beforeSlash;
            // "**/" may stand for no folder at all.
            if (crossesSlashes && next == '/' && match(rest + 1, t) == Outcome::Match)
                return {Outcome::Match};
        }
        const QByteArrayView text = m_text.sliced(t);
        if (rest == m_pattern.size()) {
            if (!crossesSlashes && text.contains('/'))
                return {Outcome::AbortToStarStar};
            return {Outcome::Match};
        }
        if (!crossesSlashes && m_pattern[rest] == '/') {
            const qsizetype slash = text.indexOf('/');
            if (slash < 0)
                return {Outcome::AbortAll};
            return {std::nullopt, rest, t + slash};
        }
        return {tryEachStart(rest, t, crossesSlashes)};
    }

    // The rest of the pattern, from `p`, tried at each place of the text from `t` on.
    Outcome tryEachStart(qsizetype p, qsizetype t, bool crossesSlashes) const
    {
        const unsigned char next = patternAt(p);
        for (; t < m_text.size(); ++t) {
            if (!isWildcard(char(next))) {
                // Only where the byte after the stars stands can the rest start.
                while (t < m_text.size() && (crossesSlashes || m_text[t] != '/') &&
                       static_cast<unsigned char>(m_text[t]) != next)
                    ++t;
                if (t == m_text.size() || static_cast<unsigned char>(m_text[t]) != next)
                    return Outcome::NoMatch;
            }
            const Outcome matched = match(p, t);
            if (matched != Outcome::NoMatch) {
                if (!crossesSlashes || matched != Outcome::AbortToStarStar)
                    return matched;
            } else if (!crossesSlashes && m_text[t] == '/') {
                return Outcome::AbortToStarStar;
            }
        }
        return Outcome::AbortAll;
    }

    // The bracket expression that starts at `p`, and whether it holds byte `c`.
    ClassMatch inClass(qsizetype p, unsigned char c) const
    {
        ClassMatch found;
        qsizetype i = p + 1;
        unsigned char pc = patternAt(i);
        if (pc == '^')
            pc = '!';
        found.negated = pc == '!';
        if (found.negated)
            pc = patternAt(++i);
        unsigned char previous = 0;
        // The first byte is a member even when it is "]".
        for (;;) {
            if (pc == 0)
                return {true};
            if (pc == '\\') {
                pc = patternAt(++i);
                if (pc == 0)
                    return {true};
                found.matched = found.matched || c == pc;
            } else if (pc == '-' && previous != 0 && patternAt(i + 1) != 0 &&
                       patternAt(i + 1) != ']') {
                pc = patternAt(++i);
                if (pc == '\\') {
                    pc = patternAt(++i);
                    if (pc == 0)
                        return {true};
                }
                found.matched = found.matched || (c >= previous && c <= pc);
                pc = 0; // a range is no start of another
            } else if (pc == '[' && patternAt(i + 1) == ':') {
                const qsizetype nameStart = i + 2;
                qsizetype end = nameStart;
                while (patternAt(end) != 0 && patternAt(end) != ']')
                    ++end;
                if (patternAt(end) == 0)
                    return {true};
                if (end - nameStart - 1 < 0 || patternAt(end - 1) != ':') {
                    // No ":]": the "[" is a member like any other.
                    found.matched = found.matched || c == '[';
                } else {
                    const std::optional<bool> in =
                        inNamedClass(m_pattern.sliced(nameStart, end - nameStart - 1), c);
                    if (!in)
                        return {true};
                    found.matched = found.matched || *in;
                    i = end;
                    pc = 0;
                }
            } else {
                found.matched = found.matched || c == pc;
            }
            previous = pc;
            pc = patternAt(++i);
            if (pc == ']')
                break;
        }
        found.closing = i;
        return found;
    }

    QByteArrayView m_pattern;
    QByteArrayView m_text;
    bool m_pathname;
};

} // namespace

bool wildmatch(QByteArrayView pattern, QByteArrayView text, bool pathname)
{
    return Wildcard(pattern, text, pathname).match(0, 0) == Wildcard::Outcome::Match;
}

std::optional<GitPattern> GitPattern::parse(QByteArrayView line)
{
    // Git reads a line as a C string: a NUL ends it.
    if (const qsizetype nul = line.indexOf('\0'); nul >= 0)
        line = line.first(nul);
    if (line.isEmpty() || line.front() == '#')
        return std::nullopt;
    line = withoutTrailingSpaces(line);
    GitPattern pattern;
    if (line.startsWith('!')) {
        pattern.negative = true;
        line = line.sliced(1);
    }
    if (line.endsWith('/')) {
        pattern.folderOnly = true;
        line.chop(1);
    }
    pattern.anchored = line.contains('/');
    if (line.startsWith('/'))
        line = line.sliced(1);
    if (line.isEmpty())
        return std::nullopt; // it could match no name
    pattern.text = line.toByteArray();
    pattern.plainLength = std::find_if(line.begin(), line.end(), isWildcard) - line.begin();
    pattern.endsWithPlain =
        line.front() == '*' && std::none_of(line.begin() + 1, line.end(), isWildcard);
    return pattern;
}

bool GitPattern::matches(QByteArrayView path, QByteArrayView name) const
{
    if (!anchored) {
        if (isPlain())
            return name == text;
        if (endsWithPlain)
            return name.endsWith(QByteArrayView(text).sliced(1));
        return wildmatch(text, name, false);
    }
    // The plain start is compared first, the rest matched with "*" kept within folders.
    const QByteArrayView plain = QByteArrayView(text).first(plainLength);
    if (!path.startsWith(plain))
        return false;
    if (isPlain())
        return path.size() == plainLength;
    return wildmatch(QByteArrayView(text).sliced(plainLength), path.sliced(plainLength), true);
}
