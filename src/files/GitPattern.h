#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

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

    // Nothing for a blank line or a comment. `line` holds no line break.
    static std::optional<GitPattern> parse(QByteArrayView line);

    bool isPlain() const { return plainLength == text.size(); }
    // `path` is relative to the pattern's base ("src/a.h"), `name` is its last part.
    bool matches(QByteArrayView path, QByteArrayView name) const;
};

// Git's wildcard matching of bytes: "*" and "?" never match "/" with `pathname`, "**"
// between slashes (or at an end) matches any depth, "[a-z]", "[!x]", "[^x]", "[[:alpha:]]",
// "\" takes the next byte as it is. Its time is bounded by the pattern's and the text's
// lengths together, never exponential.
bool wildmatch(QByteArrayView pattern, QByteArrayView text, bool pathname);
