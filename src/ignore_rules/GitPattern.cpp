#include "ignore_rules/GitPattern.h"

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
    static const struct {
        const char* name;
        int (*test)(int);
    } classes[] = {{"alnum", isalnum}, {"alpha", isalpha}, {"blank", isblank},
                   {"cntrl", iscntrl}, {"digit", isdigit}, {"graph", isgraph},
                   {"lower", islower}, {"print", isprint}, {"punct", ispunct},
                   {"space", isspace}, {"upper", isupper}, {"xdigit", isxdigit}};
    for (const auto& named : classes) {
        if (name == named.name)
            return c < 0x80 && named.test(c) != 0;
    }
    return std::nullopt;
}

} // namespace

QByteArray asciiLower(QByteArrayView bytes)
{
    QByteArray lower = bytes.toByteArray();
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

namespace
{

unsigned char lowerByte(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

} // namespace

Wildcard::Wildcard(QByteArrayView pattern, bool pathname, bool ignoreCase)
    : m_pathname(pathname), m_ignoreCase(ignoreCase)
{
    compile(pattern);
    if (m_pathname)
        makeSegments();
}

// The tokens of a pattern. Two stars or more are "**", which stands for folders only as Git
// has it: alone between slashes (a "/" or "\/", or an end, on either side; see
// makeSegments); elsewhere they are one star.
void Wildcard::compile(QByteArrayView pattern)
{
    const auto at = [&](qsizetype i) -> unsigned char {
        return i < pattern.size() ? static_cast<unsigned char>(pattern[i]) : 0;
    };
    for (qsizetype i = 0; i < pattern.size() && !m_matchesNothing; ++i) {
        const unsigned char c = at(i);
        if (c == '\\') {
            if (++i == pattern.size())
                m_matchesNothing = true; // a last backslash stands for no byte a name has
            else
                m_tokens.push_back({Token::Byte, at(i), true});
        } else if (c == '?') {
            m_tokens.push_back({Token::AnyByte});
        } else if (c == '[') {
            const qsizetype closing = addClass(pattern, i);
            if (closing < 0)
                m_matchesNothing = true;
            else
                i = closing;
        } else if (c == '*') {
            const qsizetype first = i;
            while (at(i + 1) == '*')
                ++i;
            m_tokens.push_back({i > first ? Token::Stars : Token::Star});
        } else {
            m_tokens.push_back({Token::Byte, m_ignoreCase ? lowerByte(c) : c});
        }
    }
}

// The bracket expression that opens at `open`, its members found as Git finds them; the index
// of its "]", or -1 when it is never closed or names an unknown class.
qsizetype Wildcard::addClass(QByteArrayView pattern, qsizetype open)
{
    const auto at = [&](qsizetype i) -> unsigned char {
        return i < pattern.size() ? static_cast<unsigned char>(pattern[i]) : 0;
    };
    std::bitset<256> members;
    qsizetype i = open + 1;
    unsigned char pc = at(i);
    if (pc == '^')
        pc = '!';
    const bool negated = pc == '!';
    if (negated)
        pc = at(++i);
    unsigned char previous = 0;
    // The first byte is a member even when it is "]".
    for (;;) {
        if (pc == 0)
            return -1;
        if (pc == '\\') {
            pc = at(++i);
            if (pc == 0)
                return -1;
            members.set(pc);
        } else if (pc == '-' && previous != 0 && at(i + 1) != 0 && at(i + 1) != ']') {
            pc = at(++i);
            if (pc == '\\') {
                pc = at(++i);
                if (pc == 0)
                    return -1;
            }
            for (unsigned c = previous; c <= pc; ++c) {
                members.set(c);
                if (m_ignoreCase && c >= 'A' && c <= 'Z')
                    members.set(c - 'A' + 'a');
            }
            pc = 0; // a range is no start of another
        } else if (pc == '[' && at(i + 1) == ':') {
            const qsizetype nameStart = i + 2;
            qsizetype end = nameStart;
            while (at(end) != 0 && at(end) != ']')
                ++end;
            if (at(end) == 0)
                return -1;
            if (end - nameStart - 1 < 0 || at(end - 1) != ':') {
                members.set('['); // no ":]": the "[" is a member like any other
            } else {
                const QByteArrayView name = pattern.sliced(nameStart, end - nameStart - 1);
                for (unsigned c = 0; c < 256; ++c) {
                    const std::optional<bool> in =
                        inNamedClass(name, static_cast<unsigned char>(c));
                    if (!in)
                        return -1;
                    if (*in || (m_ignoreCase && name == "upper" && c >= 'a' && c <= 'z'))
                        members.set(c);
                }
                i = end;
                pc = 0;
            }
        } else {
            members.set(pc);
        }
        previous = pc;
        pc = at(++i);
        if (pc == ']')
            break;
    }
    m_tokens.push_back({Token::Class, 0, false, quint32(m_classes.size())});
    m_classes.emplace_back(members, negated);
    return i;
}

// With `pathname`, the pattern is matched a folder at a time: its tokens divided at each "/"
// it holds, "**" between them standing for folders.
void Wildcard::makeSegments()
{
    qsizetype begin = 0;
    for (qsizetype i = 0; i <= qsizetype(m_tokens.size()); ++i) {
        const bool end = i == qsizetype(m_tokens.size());
        if (!end && !(m_tokens[size_t(i)].kind == Token::Byte && m_tokens[size_t(i)].byte == '/'))
            continue;
        if (i - begin == 1 && m_tokens[size_t(begin)].kind == Token::Stars) {
            // "**/" may stand for no folder at all; "**" at the end, or before "\/", for one
            // at least.
            const bool orNone = !end && !m_tokens[size_t(i)].escaped;
            m_segments.push_back({orNone ? Segment::AnyFolders : Segment::SomeFolders});
        } else {
            m_segments.push_back({Segment::Tokens, begin, i});
        }
        begin = i + 1;
    }
}

bool Wildcard::tokenTakes(const Token& token, unsigned char byte) const
{
    switch (token.kind) {
    case Token::Byte:
        return byte == token.byte;
    case Token::AnyByte:
        return !m_pathname || byte != '/';
    case Token::Class: {
        const auto& [members, negated] = m_classes[token.classIndex];
        return members.test(byte) != negated && (!m_pathname || byte != '/');
    }
    default:
        return false;
    }
}

// Tokens against a text, stars matching any bytes (within a folder, with `pathname`, since
// the text is one): on a mismatch, only the last star takes one byte more.
bool Wildcard::segmentMatches(qsizetype begin, qsizetype end, QByteArrayView text) const
{
    qsizetype p = begin;
    qsizetype t = 0;
    qsizetype starP = -1;
    qsizetype starT = 0;
    while (t < text.size()) {
        if (p < end && m_tokens[size_t(p)].kind >= Token::Star) {
            starP = p++;
            starT = t;
        } else if (p < end &&
                   tokenTakes(m_tokens[size_t(p)], static_cast<unsigned char>(text[t]))) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < end && m_tokens[size_t(p)].kind >= Token::Star)
        ++p;
    return p == end;
}

// The same a folder at a time: "**" takes any folders, and on a mismatch only the last "**"
// takes one folder more.
bool Wildcard::foldersMatch(const std::vector<QByteArrayView>& folders) const
{
    std::vector<Segment> segments;
    for (const Segment& segment : m_segments) {
        if (segment.kind == Segment::SomeFolders)
            segments.push_back({Segment::SomeFolders}); // one folder, any name...
        segments.push_back(segment.kind == Segment::Tokens ? segment
                                                           : Segment{Segment::AnyFolders});
    }
    const auto takes = [&](const Segment& segment, QByteArrayView folder) {
        return segment.kind == Segment::SomeFolders ||
               segmentMatches(segment.begin, segment.end, folder);
    };
    size_t p = 0;
    size_t f = 0;
    std::optional<size_t> starP;
    size_t starF = 0;
    while (f < folders.size()) {
        if (p < segments.size() && segments[p].kind == Segment::AnyFolders) {
            starP = p++;
            starF = f;
        } else if (p < segments.size() && takes(segments[p], folders[f])) {
            ++p;
            ++f;
        } else if (starP) {
            p = *starP + 1;
            f = ++starF;
        } else {
            return false;
        }
    }
    while (p < segments.size() && segments[p].kind == Segment::AnyFolders)
        ++p;
    return p == segments.size();
}

bool Wildcard::matches(QByteArrayView text) const
{
    if (m_matchesNothing)
        return false;
    if (!m_pathname)
        return segmentMatches(0, qsizetype(m_tokens.size()), text);
    std::vector<QByteArrayView> folders;
    for (qsizetype start = 0;;) {
        const qsizetype slash = text.indexOf('/', start);
        folders.push_back(text.sliced(start, (slash < 0 ? text.size() : slash) - start));
        if (slash < 0)
            break;
        start = slash + 1;
    }
    return foldersMatch(folders);
}

std::optional<GitPattern> GitPattern::parse(QByteArrayView line, bool ignoreCase)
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
    if (ignoreCase) {
        // What is compared plainly; what follows is the wildcard's, lowered as it reads it.
        const qsizetype plainEnd = pattern.endsWithPlain ? line.size() : pattern.plainLength;
        pattern.text = asciiLower(line.first(plainEnd)) + line.sliced(plainEnd).toByteArray();
    }
    if (pattern.anchored && !pattern.isPlain())
        pattern.wildcard =
            std::make_shared<Wildcard>(line.sliced(pattern.plainLength), true, ignoreCase);
    else if (!pattern.anchored && !pattern.isPlain() && !pattern.endsWithPlain)
        pattern.wildcard = std::make_shared<Wildcard>(line, false, ignoreCase);
    return pattern;
}

bool GitPattern::matches(QByteArrayView path, QByteArrayView name) const
{
    if (!anchored) {
        if (isPlain())
            return name == text;
        if (endsWithPlain)
            return name.endsWith(QByteArrayView(text).sliced(1));
        return wildcard->matches(name);
    }
    // The plain start is compared first, the rest matched with "*" kept within folders.
    const QByteArrayView plain = QByteArrayView(text).first(plainLength);
    if (!path.startsWith(plain))
        return false;
    if (isPlain())
        return path.size() == plainLength;
    return wildcard->matches(path.sliced(plainLength));
}
