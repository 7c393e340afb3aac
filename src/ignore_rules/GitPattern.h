#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <bitset>
#include <memory>
#include <optional>
#include <vector>

// A wildcard pattern made ready for matching, as Git matches it: "*" and "?" never match "/"
// with `pathname`, "**" between slashes (or at an end) matches any depth, "[a-z]", "[!x]",
// "[^x]", "[[:alpha:]]", "\" takes the next byte as it is; a pattern with a bracket left
// open, an unknown class or a last "\" matches nothing. Matching never backtracks further
// than the last star, so its time is bounded by the pattern's length times the text's,
// whatever the pattern ("*a*a*a...b" included, on which Git's own matching takes for ever).
// With `ignoreCase`, it matches texts in ASCII lower case, as Git's matching with case
// folding sees them: its own letters are lowered too, but not one written with "\" before
// it nor a class's single members (so "\A" and "[A]" match nothing), while a range takes a
// letter whose capital is in it, and "[:upper:]" takes lower case letters too.
class Wildcard
{
public:
    Wildcard(QByteArrayView pattern, bool pathname, bool ignoreCase = false);
    bool matches(QByteArrayView text) const;

private:
    struct Token {
        enum Kind : quint8 { Byte, AnyByte, Class, Star, Stars } kind;
        quint8 byte = 0;
        bool escaped = false;   // a byte written with "\" before it
        quint32 classIndex = 0; // of m_classes
    };
    // Between slashes: tokens, or "**" standing for folders (none or more, or one or more).
    struct Segment {
        enum Kind : quint8 { Tokens, AnyFolders, SomeFolders } kind;
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    void compile(QByteArrayView pattern);
    qsizetype addClass(QByteArrayView pattern, qsizetype open);
    void makeSegments();
    bool tokenTakes(const Token& token, unsigned char byte) const;
    bool segmentMatches(qsizetype begin, qsizetype end, QByteArrayView text) const;
    bool foldersMatch(const std::vector<QByteArrayView>& folders) const;

    bool m_pathname;
    bool m_ignoreCase;
    bool m_matchesNothing = false;
    std::vector<Token> m_tokens;
    std::vector<std::pair<std::bitset<256>, bool>> m_classes; // members, negated
    std::vector<Segment> m_segments;
};

// One line of a .gitignore file, read and matched as Git reads and matches it: "*.h" (a name
// at any depth), "build/" (folders only), "/top.txt" and "src/*.c" (from the file's own
// folder), "**/x" and "a/**" (any depth), "!keep.h" (taken back), "\#", "\!" and "\ " for
// those characters themselves; trailing spaces are dropped, blank lines and "#" comments
// are none.
struct GitPattern {
    // What is matched: without "!", the trailing "/", and the leading "/" of an anchored one.
    QByteArray text;
    bool negative = false;
    bool folderOnly = false;
    // A "/" before its end: matched against the whole path from its base, not the name alone.
    bool anchored = false;
    // How much of `text` comes before the first *, ?, [ or \: plain bytes.
    qsizetype plainLength = 0;
    // "*" and plain bytes: any name that ends in them.
    bool endsWithPlain = false;
    // What is matched with wildcards: the whole text, or what follows the plain start of an
    // anchored one.
    std::shared_ptr<const Wildcard> wildcard;

    // Nothing for a blank line or a comment. `line` holds no line break. With `ignoreCase`,
    // the pattern matches paths in ASCII lower case (see Wildcard).
    static std::optional<GitPattern> parse(QByteArrayView line, bool ignoreCase = false);

    bool isPlain() const { return plainLength == text.size(); }
    // `path` is relative to the pattern's base ("src/a.h"), `name` is its last part.
    bool matches(QByteArrayView path, QByteArrayView name) const;
};

// The bytes with the ASCII capitals made small, the others as they are.
QByteArray asciiLower(QByteArrayView bytes);
