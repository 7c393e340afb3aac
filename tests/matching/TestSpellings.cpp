/*
 * Tests matching for sets marked to ignore case, keep case or find all spellings, checking it
 * against a reference kept in the anonymous namespace that works one character at a time. The
 * reference path runs as follows. referenceWords turns a set into per-word forms, usable
 * separators and case-folded keys. referenceWordsAt tries one separator's spelling at a place.
 * referenceSpellings walks the text and takes the first offer that fits at each place.
 * referenceWithMarks chains the sets, sending plain ones to referenceApply. The test slots cover
 * word splitting, how a find is described, renames, spelling kinds, case carrying and folding,
 * independence from window size, and random agreement between PreparedSets and the reference in
 * each encoding.
 */
#include "matching/ChangeMap.h"
#include "matching/PreparedSets.h"
#include "matching/SpellingMatcher.h"
#include "matching/SpellingSearch.h"
#include "testsupport/RandomSets.h"
#include "testsupport/ReferenceReplacement.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace
{

std::u32string characters(const QString& text)
{
    // Works in whole code points, so that a surrogate pair counts as one character in every index
    // and length below.
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// Rebuilds the characters [from, from + length) one at a time through characterText. A length of
// zero gives an empty string.
QString fromCharacters(const std::u32string& text, size_t from, size_t length)
{
    QString piece;
    for (size_t i = from; i < from + length; ++i)
        piece += characterText(text[i]);
    return piece;
}

bool hasMark(const FindReplaceSet& set)
{
    // Any one of the three flags routes a set through referenceSpellings instead of the plain
    // reference.
    return set.ignoreCase || set.keepCase || set.allSpellings;
}

bool sameIgnoringCase(const std::u32string& text, size_t at, const std::u32string& find)
{
    // A find that would run past the end never matches. A match needs the same length in
    // characters, since folding here maps one character to one.
    if (at + find.size() > text.size())
        return false;
    for (size_t i = 0; i < find.size(); ++i) {
        // Each character is folded on its own, so "ß" never equals "ss" and the Kelvin sign equals
        // "k".
        if (QChar::toCaseFolded(text[at + i]) != QChar::toCaseFolded(find[i]))
            return false;
    }
    return true;
}

bool capital(char32_t c)
{
    // Title-case letters such as "ǅ" count as capitals, so a word starting with one reads as Title
    // or as a Pascal start.
    return QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool cased(char32_t c)
{
    // A character that is neither capital nor lower, such as a digit, "_" or a CJK ideograph, has
    // no case.
    return capital(c) || QChar::isLower(c);
}

// A name as the README reads it: "_" before and after, and its words.
struct ReferenceName {
    // For "_private_name", prefix is "_", suffix is empty and words are "private" and "name".
    QString prefix, suffix;
    QStringList words;
};

std::optional<ReferenceName> referenceName(const QString& text)
{
    // The lazy middle group leaves every trailing underscore to the suffix. Without it, "__init__"
    // would keep "__" inside the middle.
    static const QRegularExpression parts("^(_*)(.*?)(_*)\\z",
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = parts.match(text);
    const QStringList words = identifierWords(match.captured(2));
    // A middle that identifierWords cannot split, such as "user__id" or an empty string, makes the
    // whole text no name.
    if (words.isEmpty())
        return std::nullopt;
    return ReferenceName{match.captured(1), match.captured(3), words};
}

// These values index each word's three forms in ReferenceWords. referenceForms also uses -1 to
// mean a word without case.
enum { Lower, Upper, Title };

// A found word's form, from the found text's words: one case for all where the text has
// one; a single capital Title; a word without case that of the word before it (the first,
// lower).
std::vector<int> referenceForms(const std::vector<std::u32string>& words)
{
    std::u32string all;
    for (const std::u32string& word : words)
        all += word;
    // The whole found text decides first: with no capital anywhere every word is Lower, and with
    // no lower letter every word is Upper.
    const bool anyCapital = std::any_of(all.begin(), all.end(), capital);
    const bool anySmall =
        std::any_of(all.begin(), all.end(), [](char32_t c) { return QChar::isLower(c); });
    std::vector<int> forms;
    for (const std::u32string& word : words) {
        const auto count = [&](auto test) { return std::count_if(word.begin(), word.end(), test); };
        const auto smalls = count([](char32_t c) { return QChar::isLower(c); });
        const auto capitals = count(capital);
        // For "mbedTLS" the words are "mbed" and "TLS": "mbed" has no capital and is Lower, while
        // "TLS" has three capitals and no lower letter and is Upper. In "getXY", "X" is a single
        // capital and reads as Title.
        forms.push_back(!anyCapital                    ? Lower
                        : !anySmall                    ? Upper
                        : capitals + smalls == 0       ? -1
                        : capitals == 0                ? Lower
                        : smalls == 0 && capitals >= 2 ? Upper
                                                       : Title);
    }
    // In "中Foo", "中" has no case and, being first, becomes Lower, while "Foo" is Title. The
    // replacement "bar_baz" then becomes "barBaz".
    for (size_t i = 0; i < forms.size(); ++i)
        forms[i] = forms[i] >= 0 ? forms[i] : i > 0 ? forms[i - 1] : Lower;
    return forms;
}

QString referenceReplacement(const ReferenceName& replace, const std::vector<int>& forms,
                             const QString& separator)
{
    QStringList words;
    for (qsizetype i = 0; i < replace.words.size(); ++i) {
        const QString& word = replace.words[i];
        // When the replacement has more words than were found, the last form repeats. "HTTPServer"
        // gives Upper and Title, so "web_host_name" becomes "WEB", "Host", "Name". forms must be
        // non-empty.
        const int form = forms[std::min(size_t(i), forms.size() - 1)];
        // An acronym is a replace word in all capitals that has case and at least two capitals,
        // such as "SSL". It stays as typed unless the found form is Lower, so "mbedTls" gives
        // "wolfSSL" and "mbedtls" gives "wolfssl".
        const bool acronym =
            word == word.toUpper() && word.toLower() != word.toUpper() &&
            std::count_if(word.begin(), word.end(), [](QChar c) { return c.isUpper(); }) >= 2;
        words << (acronym && form != Lower ? word
                                           : inCase(word, form == Lower   ? CaseForm::Lower
                                                          : form == Upper ? CaseForm::Upper
                                                                          : CaseForm::Title));
    }
    // The replacement's own underscores around the name go back on, and its words are joined with
    // the separator that was found.
    return replace.prefix + words.join(separator) + replace.suffix;
}

// A set's words as the README spells them: each word lower, UPPER or Title, joined by "_",
// "-" or nothing; and the join's key (its words lower), for finding ignoring case.
struct ReferenceWords {
    // Stays empty when the set spells nothing beyond its find text. In that case separators and
    // keys are empty too, and referenceSpellings only offers the typed find.
    std::optional<ReferenceName> find;
    std::optional<ReferenceName> replace;
    // In the order "_", "-", "", limited to those the set's spelling kinds take. The order is also
    // the order in which referenceSpellings offers them.
    std::vector<QString> separators;
    std::vector<std::array<std::u32string, 3>> forms; // by word: lower, UPPER, Title
    // Each pair is a case-folded spelling joined by one separator, and the replace words joined by
    // the same separator with no form applied.
    std::vector<std::pair<std::u32string, QString>> keys;
};

ReferenceWords referenceWords(const FindReplaceSet& set)
{
    ReferenceWords words;
    const std::optional<ReferenceName> find = referenceName(set.find);
    const std::optional<ReferenceName> replace = referenceName(set.replace);
    // Only a set marked for all spellings, whose find splits into two to MostWordsSpelt words,
    // gets spellings. A non-empty replace that does not split, such as "a b", leaves the set with
    // none. An empty replace is allowed and later puts nothing in.
    if (!set.allSpellings || !find || find->words.size() < 2 ||
        find->words.size() > MostWordsSpelt || (!replace && !set.replace.isEmpty()))
        return words;
    words.find = find;
    words.replace = replace;
    for (const QString& word : find->words) {
        std::array<std::u32string, 3> forms;
        for (const char32_t c : characters(word)) {
            forms[Lower] += QChar::toLower(c);
            forms[Upper] += QChar::toUpper(c);
            // The Title form is the title case of the first character followed by lower case. For
            // "tls" the forms are "tls", "TLS" and "Tls". Each mapping is one character to one, so
            // all three forms are the word's length.
            forms[Title] += forms[Title].empty() ? QChar::toTitleCase(c) : QChar::toLower(c);
        }
        words.forms.push_back(forms);
    }
    for (const QString separator : {"_", "-", ""}) {
        // With underscores around the find, as in "_private_name", no kebab spelling is made, so
        // "_private-name" is left as it is.
        if (separator == "-" && !(find->prefix + find->suffix).isEmpty())
            continue;
        bool runTogether = false;
        // Words run together when one ends, and the next begins, with a character that has no
        // case. In "x86_64", "x86" ends and "64" begins with a digit, so "x8664" is never a
        // spelling.
        for (size_t i = 1; i < words.forms.size(); ++i)
            runTogether = runTogether || (!cased(words.forms[i - 1][Lower].back()) &&
                                          !cased(words.forms[i][Lower].front()));
        const auto takes = [&](SpellingKind kind) {
            return (set.spellingKinds & bitOf(kind)) != 0;
        };
        // Each separator stands for the kinds it can spell: "_" for snake and screaming, "-" for
        // kebab, and nothing for camel, Pascal and flat.
        const bool taken =
            separator == "_"   ? takes(SpellingKind::Snake) || takes(SpellingKind::Screaming)
            : separator == "-" ? takes(SpellingKind::Kebab)
                               : takes(SpellingKind::Camel) || takes(SpellingKind::Pascal) ||
                                     takes(SpellingKind::Flat);
        if ((separator.isEmpty() && runTogether) || !taken)
            continue;
        words.separators.push_back(separator);
        // The key keeps the find's prefix and suffix. Later it is compared with sameIgnoringCase,
        // which folds both sides, so every casing of this join matches it.
        words.keys.emplace_back(
            characters(foldCase(find->prefix + find->words.join(separator) + find->suffix)),
            replace ? replace->prefix + replace->words.join(separator) + replace->suffix
                    : QString());
    }
    return words;
}

// The set's words spelt at `place`, joined by `separator`, when their kind is one the set
// takes: how long, and what replaces them.
std::optional<std::pair<size_t, QString>> referenceWordsAt(const std::u32string& text, size_t place,
                                                           const FindReplaceSet& set,
                                                           const ReferenceWords& spelt,
                                                           const QString& separator)
{
    const auto takes = [&](SpellingKind kind) { return (set.spellingKinds & bitOf(kind)) != 0; };
    const auto readsOn = [&](size_t& at, const std::u32string& piece) {
        // Advances `at` past the piece only when the piece is there in full. On a miss `at` stays
        // put.
        if (text.compare(at, piece.size(), piece) != 0 || at + piece.size() > text.size())
            return false;
        at += piece.size();
        return true;
    };
    size_t at = place;
    if (!readsOn(at, characters(spelt.find->prefix)))
        return std::nullopt;
    std::vector<std::u32string> words;
    for (size_t i = 0; i < spelt.forms.size(); ++i) {
        if (i > 0 && !readsOn(at, characters(separator)))
            return std::nullopt;
        // The search tries lower, then UPPER, then Title, reading from a copy of `at`. Since all
        // three forms have the same length, the choice changes only the word recorded, never how
        // far the reading goes.
        const auto form = std::find_if(spelt.forms[i].begin(), spelt.forms[i].end(),
                                       [&](const std::u32string& f) {
                                           size_t after = at;
                                           return readsOn(after, f);
                                       });
        if (form == spelt.forms[i].end())
            return std::nullopt;
        words.push_back(*form);
        // The word is recorded as it was found. referenceForms then reads its case from the text,
        // not from which form matched.
        at += form->size();
    }
    if (!readsOn(at, characters(spelt.find->suffix)))
        return std::nullopt;
    std::u32string all;
    // Stays true only if every word after the first begins with a capital, as in "mbedTls" but not
    // "Mbedtls".
    bool capitalStarts = true;
    for (size_t i = 0; i < words.size(); ++i) {
        all += words[i];
        capitalStarts = capitalStarts && (i == 0 || capital(words[i][0]));
    }
    const bool noCapital = std::none_of(all.begin(), all.end(), capital);
    const bool noSmall =
        std::none_of(all.begin(), all.end(), [](char32_t c) { return QChar::isLower(c); });
    const bool anyCased = std::any_of(all.begin(), all.end(), cased);
    // "MBED_TLS" reads as Screaming and "Http_SERVER" as Snake. With no separator, "MBEDTLS" and
    // "mbedtls" read as Flat, "MbedTls" as Pascal, and "mbedTls" as Camel.
    const SpellingKind kind =
        separator == "-"   ? SpellingKind::Kebab
        : separator == "_" ? (noSmall && anyCased ? SpellingKind::Screaming : SpellingKind::Snake)
        : noCapital || noSmall ? SpellingKind::Flat
        : capital(words[0][0]) ? SpellingKind::Pascal
                               : SpellingKind::Camel;
    // Mixed case with no separator is a spelling only when each later word starts with a capital,
    // so "Mbedtls" and "mBEDtls" are turned away. A kind the set does not take is turned away too.
    if ((separator.isEmpty() && !noCapital && !noSmall && !capitalStarts) || !takes(kind))
        return std::nullopt;
    // The length counts the prefix, the separators and the suffix. An empty QString is the
    // replacement when the replace text has no words.
    return std::pair{at - place,
                     spelt.replace
                         ? referenceReplacement(*spelt.replace, referenceForms(words), separator)
                         : QString()};
}

// A marked set over a text, character by character as its definition says: at each place,
// the find text as typed first, then its words spelt otherwise, then (ignoring case) either
// whatever its case; whole words when marked; then on after it, or one character on.
QString referenceSpellings(const QString& input, const FindReplaceSet& set, qint64& count)
{
    // Everything here is indexed in code points. The result is rebuilt from unmatched runs plus
    // replacements, and count is added to once for each replacement.
    const std::u32string text = characters(input);
    const std::u32string typed = characters(set.find);
    const ReferenceWords spelt = referenceWords(set);
    // Both edges are tested with referenceWordCharacter, and the text's start and end count as
    // boundaries. Without whole words every place stands alone.
    const auto standsAlone = [&](size_t begin, size_t end) {
        return !set.wholeWords || ((begin == 0 || !referenceWordCharacter(text[begin - 1])) &&
                                   (end == text.size() || !referenceWordCharacter(text[end])));
    };
    const auto exactlyAt = [&](size_t place, const std::u32string& find) {
        return text.compare(place, find.size(), find) == 0 && place + find.size() <= text.size();
    };
    QString out;
    size_t place = 0;
    size_t copied = 0;
    while (place < text.size()) {
        std::optional<std::pair<size_t, QString>> taken;
        // Only the first offer that is found and stands alone is taken. The order of the calls
        // below is therefore the priority: typed, then spellings, then ignoring case.
        const auto offer = [&](bool found, size_t length, const QString& replacement) {
            if (!taken && found && standsAlone(place, place + length))
                taken.emplace(place + length, replacement);
        };
        // The typed find is offered with the replace text as typed, even when keep case is set.
        offer(exactlyAt(place, typed), typed.size(), set.replace);
        for (const QString& separator : spelt.separators) {
            if (const auto words = referenceWordsAt(text, place, set, spelt, separator))
                offer(true, words->first, words->second);
        }
        // With keep case, the replacement takes the case of the characters it covers, through
        // inCaseOf. Otherwise it is put in unchanged.
        const auto inItsCase = [&](const QString& replace, size_t length) {
            return set.keepCase ? inCaseOf(replace, fromCharacters(text, place, length)) : replace;
        };
        // When set.ignoresCase() holds, the typed find and then each folded key are offered after
        // the exact matches. "cOLOUR" is thus found through the typed find, and "uSER-ID" through
        // the "-" key.
        if (set.ignoresCase()) {
            offer(sameIgnoringCase(text, place, typed), typed.size(),
                  inItsCase(set.replace, typed.size()));
            for (const auto& [key, replace] : spelt.keys)
                offer(sameIgnoringCase(text, place, key), key.size(),
                      inItsCase(replace, key.size()));
        }
        // Nothing fits here, so one character moves to the unmatched run, and the next place is
        // tried.
        if (!taken) {
            ++place;
            continue;
        }
        // The unmatched run from the last copy point up to the match is flushed before the
        // replacement.
        out += fromCharacters(text, copied, place - copied) + taken->second;
        // Searching resumes after the match, so matches never overlap. A replacement is never
        // searched again by the same set.
        place = copied = taken->first;
        ++count;
    }
    return out + fromCharacters(text, copied, text.size() - copied);
}

// Joins the counts with commas for a failure message.
QString countsText(const std::vector<qint64>& counts)
{
    QStringList texts;
    for (const qint64 count : counts)
        texts << QString::number(count);
    return texts.join(u',');
}

// The sets one after the other, plain ones as the reference replaces them.
QString referenceWithMarks(const QString& text, const FindReplaceSets& sets,
                           std::vector<qint64>& replacements)
{
    QString current = text;
    // Counts start at zero for each set, because referenceSpellings only adds to them.
    replacements.assign(size_t(sets.size()), 0);
    for (qsizetype i = 0; i < sets.size(); ++i) {
        // A marked set with an empty find is handed to the plain reference like any unmarked one.
        if (hasMark(sets[i]) && !sets[i].find.isEmpty()) {
            current = referenceSpellings(current, sets[i], replacements[size_t(i)]);
        } else {
            std::vector<char> matched;
            std::vector<qint64> counts;
            // The plain reference gets one set at a time, so counts[0] is that set's count, and
            // its output is the next set's input.
            current = referenceApply(current, {sets[i]}, matched, &counts);
            replacements[size_t(i)] = counts[0];
        }
    }
    return current;
}

} // namespace

// Sets that find every spelling of their find text: ignore case, keep case, all spellings.
class TestSpellings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an identifier and its expected words. An empty list means the text is no
    // identifier, for example because of a leading "_", a doubled "__", a trailing "-", a space or
    // a ".".
    void identifiersAreSplitIntoWords()
    {
        const QList<std::pair<QString, QStringList>> split = {
            {"user_id", {"user", "id"}},
            {"USER_ID", {"USER", "ID"}},
            {"userId", {"user", "Id"}},
            {"UserId", {"User", "Id"}},
            {"user-id", {"user", "id"}},
            {"HTTPServer", {"HTTP", "Server"}},
            {"getHTTPEvent", {"get", "HTTP", "Event"}},
            {"parse2Html", {"parse2", "Html"}},
            {"colour", {"colour"}},
            {"E", {"E"}},
            {"", {}},
            {"_id", {}},
            {"user__id", {}},
            {"user-", {}},
            {"user id", {}},
            {"e.b", {}}};
        // The same table with letters beyond ASCII (é is lower case, É upper), and with a
        // text of one lower-case ASCII word, which is taken whole.
        const auto accented = [](QString text) {
            // "e" becomes "é" and "E" becomes "É", so the splitting must treat letters beyond
            // ASCII by their case just as it treats ASCII.
            return text.replace(u'e', u'\u00e9').replace(u'E', u'\u00c9');
        };
        for (const auto& [text, words] : split) {
            QCOMPARE(identifierWords(text), words);
            QStringList accentedWords;
            for (const QString& word : words)
                accentedWords << accented(word);
            QCOMPARE(identifierWords(accented(text)), accentedWords);
        }
        // "ß" has no upper-case partner here yet counts as a lower letter, so the split still
        // comes before "Name".
        QCOMPARE(identifierWords(QString::fromUtf8("stra\u00dfeName")),
                 QStringList({QString::fromUtf8("stra\u00dfe"), "Name"}));
    }

    // The text handed to howFound is one the set finds. The answer names the kind of spelling and
    // whether case was ignored, and keep case adds the case put in.
    void howASetFoundATextIsTold()
    {
        FindReplaceSet set{"user_id", "account_id"};
        set.allSpellings = true;
        QCOMPARE(howFound(set, "user-id"), "as kebab-case");
        QCOMPARE(howFound(set, "USER_ID"), "as SCREAMING_SNAKE_CASE");
        set.ignoreCase = true;
        QCOMPARE(howFound(set, "uSER-ID"), "as kebab-case, ignoring case");
        // "HTTPServer" splits into "HTTP" and "Server". Typed exactly, it reads "as typed" before
        // any kind.
        set = {"HTTPServer", "WebHost"};
        set.allSpellings = true;
        QCOMPARE(howFound(set, "HTTPServer"), "as typed");
        QCOMPARE(howFound(set, "httpServer"), "as camelCase");
        QCOMPARE(howFound(set, "HTTPSERVER"), "as flatcase");
        // Mixed case joined by "_" reads as snake_case. Screaming needs every letter in capitals.
        QCOMPARE(howFound(set, "Http_SERVER"), "as snake_case");
        set = {"colour", "color"};
        QCOMPARE(howFound(set, "colour"), "");
        set.ignoreCase = true;
        QCOMPARE(howFound(set, "cOLOUR"), "ignoring case");
        QCOMPARE(howFound(set, "colour"), "");
        set.keepCase = true;
        QCOMPARE(howFound(set, "Colour"), "ignoring case, put in Title case");
        // With keep case, a found text of mixed case makes the replacement go in as typed.
        QCOMPARE(howFound(set, "cOLOUR"), "ignoring case, put in as typed (its case mixed)");
    }

    // The renames of the README, word by word: each spelling found, and replaced by the
    // replace text's words in the found words' forms.
    void namesAreRenamedWordByWord_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const char* find, const char* replace,
                            const QString& text, const QString& expected) {
            QTest::newRow(name) << find << replace << text << expected;
        };
        // Each spelling of "mbed_tls" takes "wolf_ssl" in the same word forms. "MBEDTls" gives
        // Upper and Title, so the result is "WOLFSsl".
        row("acronyms and flat", "mbed_tls", "wolf_ssl",
            "mbedTLS MbedTLS mbedtls MBEDTLS mbed-tls MBED_TLS Mbed_Tls MBEDTls",
            "wolfSSL WolfSSL wolfssl WOLFSSL wolf-ssl WOLF_SSL Wolf_Ssl WOLFSsl");
        // "Mbedtls" is mixed without capital word starts, "MBEDtls" is mixed too, and "mBed" and
        // "tLs" are none of a word's three forms.
        row("not a spelling", "mbed_tls", "wolf_ssl", "Mbedtls MBEDtls mBed_tls mbed_tLs",
            "Mbedtls MBEDtls mBed_tls mbed_tLs");
        // "HTTPServer" gives Upper and Title, so "web_host" becomes "WEBHost".
        row("acronym first", "http_server", "web_host", "HTTPServer httpServer", "WEBHost webHost");
        row("acronym last", "user_id", "account_id", "userID UserID", "accountID AccountID");
        row("three words", "xml_http_request", "json_fetch", "XMLHttpRequest XmlHttpRequest",
            "JSONFetch JsonFetch");
        row("capitals kept", "mbed_tls", "wolfSSL", "mbedTls MBED_TLS Mbed_Tls mbed-tls mbedtls",
            "wolfSSL WOLF_SSL Wolf_SSL wolf-ssl wolfssl");
        row("more words", "http_server", "web_host_name", "HTTPServer http-server",
            "WEBHostName web-host-name");
        row("fewer words", "user_id_hash", "key", "UserIdHash USER_ID_HASH", "Key KEY");
        row("single letters", "get_x_y", "fetch_a_b", "getXY GET_X_Y", "fetchAB FETCH_A_B");
        row("a digit before a capital", "v2_user", "v3_account", "V2User v2User v2user",
            "V3Account v3Account v3account");
        // "x86" and "64" meet at digits, so neither flat nor camel is made. "x8664" stays, while
        // the "_" and "-" spellings are replaced.
        row("digits never run together", "x86_64", "arm_64", "x8664 X86_64 x86-64",
            "x8664 ARM_64 arm-64");
        // "中" has no case, so its form comes from before it, which is Lower, and "Foo" is Title.
        row("no case before a capital", "\u4E2D_foo", "bar_baz", "\u4E2DFoo", "barBaz");
        // With a prefix "_" no kebab spelling is made, so "_private-name" stays. The prefix is
        // kept on each replacement.
        row("underscores around", "_private_name", "_secret_name",
            "_privateName _PRIVATE_NAME _PrivateName _private-name",
            "_secretName _SECRET_NAME _SecretName _private-name");
        // "__init__" has a single word between its underscores, so only the typed text is
        // replaced.
        row("one word with underscores", "__init__", "__start__", "__INIT__ __init__",
            "__INIT__ __start__");
        // An empty replace puts nothing in. Only the found names go, and the spaces around them
        // stay.
        row("nothing put in", "user_id", "", "a userId b USER_ID c", "a  b  c");
        // Forms are made one character at a time, so "SS" is no form of "ß" and "X_SS" and "xSS"
        // stay.
        row("one character to one", "x_\u00DF", "y_ss", "X_SS X_\u00DF xSS", "X_SS Y_ss xSS");
    }

    void namesAreRenamedWordByWord()
    {
        QFETCH(QString, find);
        QFETCH(QString, replace);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        FindReplaceSet set{find, replace};
        set.allSpellings = true;
        // The same rows run in UTF-8 and UTF-16BE, so byte width does not change what is found.
        for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16BE}) {
            const auto input = EncodedText::fromString(text, encoding);
            QCOMPARE(applySets(*input, {set}).text.toString(), expected);
        }
    }

    // A set takes only the kinds of spelling it is told to; the find text as typed always.
    void spellingsLeftOutAreNotFound()
    {
        FindReplaceSet set{"user_id", "account_id"};
        set.allSpellings = true;
        const auto applied = [&](const QString& text) {
            return applySets(*EncodedText::fromString(text, Encoding::Utf8), {set}).text.toString();
        };
        // With snake, camel and Pascal only, the kebab, screaming and flat spellings stay, while
        // the typed "user_id" is still replaced.
        set.spellingKinds = *spellingKindsFrom("snake,camel,pascal");
        QCOMPARE(applied("n = user-id; userId USER_ID userid user_id"),
                 QStringLiteral("n = user-id; accountId USER_ID userid account_id"));
        // A find typed with "-" is still found as typed even though only snake is taken. "userId"
        // is camel, which is not taken.
        set = {"user-id", "account-id"};
        set.allSpellings = true;
        set.spellingKinds = *spellingKindsFrom("snake");
        QCOMPARE(applied("user-id user_id userId"), QStringLiteral("account-id account_id userId"));
        QCOMPARE(spellingKindsFrom("snake,flat"),
                 std::optional<quint8>(bitOf(SpellingKind::Snake) | bitOf(SpellingKind::Flat)));
        // An unknown kind name turns the whole list away.
        QCOMPARE(spellingKindsFrom("snake,kebob"), std::nullopt);
        QCOMPARE(spellingKindsText(AllSpellingKinds), "snake,screaming,camel,pascal,kebab,flat");
    }

    // What resting on a set shows: the spellings it finds, the plainest first.
    void theSpellingsASetFindsAreListed()
    {
        FindReplaceSet set{"mbed_tls", "wolf_ssl"};
        set.allSpellings = true;
        qsizetype total = 0;
        // Asks for at most 8 texts. total receives how many spellings there are in all.
        const QStringList shown = SetSpellings(set).spellingTexts(8, total);
        QCOMPARE(shown, QStringList({"mbed_tls", "MBED_TLS", "mbedTls", "MbedTls", "mbed-tls",
                                     "mbedtls", "MBEDTLS", "mbedTLS"}));
        // Each word in 3 forms: 9 joined by "_", 9 by "-", 2 flat, 5 camel and Pascal
        // (every word after the first a capital, and not all UPPER).
        QCOMPARE(total, 25);
        QStringList all = SetSpellings(set).spellingTexts(100, total);
        QVERIFY(all.contains("mbedTLS") && all.contains("MbedTLS") && all.contains("mbedtls"));
        QVERIFY(!all.contains("Mbedtls"));
        // With only flat taken, the list is the typed text followed by the two flat spellings.
        set.spellingKinds = bitOf(SpellingKind::Flat);
        QCOMPARE(SetSpellings(set).spellingTexts(100, total),
                 QStringList({"mbed_tls", "mbedtls", "MBEDTLS"}));
    }

    void theReplacementTakesTheCaseOfWhatItReplaces()
    {
        // inCaseOf puts the replacement in the found text's case when that is all lower, all
        // capitals or Title. Mixed or caseless found texts leave the replacement as typed.
        QCOMPARE(inCaseOf("Color", "colour"), QStringLiteral("color"));
        QCOMPARE(inCaseOf("color", "COLOUR"), QStringLiteral("COLOR"));
        QCOMPARE(inCaseOf("color", "Colour"), QStringLiteral("Color"));
        QCOMPARE(inCaseOf("new york", "C"), QStringLiteral("New york"));
        QCOMPARE(inCaseOf("coLor", "cOLOUR"), QStringLiteral("coLor"));
        QCOMPARE(inCaseOf("coLor", "42"), QStringLiteral("coLor"));
        QCOMPARE(inCaseOf("stra\u00DFe", "ROAD"), QStringLiteral("STRASSE"));
        QCOMPARE(inCaseOf("\u00E9t\u00E9", "Summer"), QStringLiteral("\u00C9t\u00E9"));
        // Title Case words, where each word divided by spaces is Title.
        QCOMPARE(inCaseOf("old town", "New York"), QStringLiteral("Old Town"));
        QCOMPARE(inCaseOf("old town", "New york"), QStringLiteral("Old town"));
        QCOMPARE(inCaseOf("old town", "New YORK"), QStringLiteral("old town"));
        // The first letter or digit is Title, past marks; a Title form is made from lower
        // case (so the Kelvin sign is "K"); a capital sigma ending a word is "ς" in lower case.
        QCOMPARE(inCase("_xY", CaseForm::Title), QStringLiteral("_Xy"));
        QCOMPARE(inCase("\u212Aelvin", CaseForm::Title), QStringLiteral("Kelvin"));
        QCOMPARE(inCase("\u01C6x", CaseForm::Title), QStringLiteral("\u01C5x"));
        QCOMPARE(inCase("\u039F\u0394\u039F\u03A3 \u03A3\u039F", CaseForm::Lower),
                 QStringLiteral("\u03BF\u03B4\u03BF\u03C2 \u03C3\u03BF"));
    }

    // Keep case puts the replace text in as typed where the find text is found as typed.
    void keepCaseFoundAsTypedPutsInAsTyped()
    {
        const auto applied = [](const char* find, const char* replace, const char* text) {
            FindReplaceSet set{find, replace};
            set.keepCase = true;
            return applySets(*EncodedText::fromString(QString::fromUtf8(text), Encoding::Utf8),
                             {set})
                .text.toString();
        };
        // Keep case alone finds "USER_ID", and the all-capital case turns "userID" into "USERID".
        QCOMPARE(applied("user_id", "userID", "user_id USER_ID"), "userID USERID");
        QCOMPARE(applied("colour", "iPhone", "colour Colour"), "iPhone Iphone");
        QCOMPARE(applied("new york", "old town", "New York NEW YORK new york New york"),
                 "Old Town OLD TOWN old town Old town");
    }

    // Simple case folding, one character to one: what it leaves out is told in the README.
    void caseIsFoldedOneCharacterToOne()
    {
        // Simple folding: the Kelvin sign and long s fold to ASCII, "ß" stays as itself, and
        // characters beyond 16 bits fold too.
        QCOMPARE(foldCase(U'\u212A'), U'k'); // the Kelvin sign
        QCOMPARE(foldCase(U'\u017F'), U's'); // long s
        QCOMPARE(foldCase(U'\u00DF'), U'\u00DF');
        QCOMPARE(foldCase(U'\U00010400'), U'\U00010428');
        FindReplaceSet set{"strasse", "road"};
        set.ignoreCase = true;
        const auto applied = [&](const QString& text) {
            return applySets(*EncodedText::fromString(text, Encoding::Utf8), {set}).text.toString();
        };
        // "Straße" is not "strasse" under one-to-one folding, while "ſtrasse" folds to it.
        QCOMPARE(applied("STRASSE Stra\u00DFe \u017Ftrasse"),
                 QStringLiteral("road Stra\u00DFe road"));
    }

    // A text is read a window at a time: however small the windows, the occurrences are
    // those of the whole text read at once.
    void windowsFindWhatTheWholeTextFinds()
    {
        // A fixed seed makes a failing round repeatable. roundText reports which round failed and
        // with what.
        QRandomGenerator random(812);
        const QStringList pieces = {"a",          "A",      "b",      "_", " ",
                                    "\u00E9",     "\u00C9", "\u212A", "k", "\U00010400",
                                    "\U00010428", "ab",     "AB"};
        for (int round = 0; round < 600; ++round) {
            QString text;
            for (int i = random.bounded(60); i > 0; --i)
                text += pieces[random.bounded(int(pieces.size()))];
            // "aba" overlaps itself: a window must not begin inside an occurrence.
            FindReplaceSet set{
                QStringList({"ab", "a_b", "k", "\u00E9a", "\U00010428", "aba"})[random.bounded(6)],
                "x_y"};
            // Each mark is drawn on its own, so every mix of marks and whole words is met across
            // the rounds.
            set.ignoreCase = random.bounded(2);
            set.keepCase = random.bounded(3) == 0;
            set.allSpellings = random.bounded(2);
            set.wholeWords = random.bounded(3) == 0;
            const SpellingMatcher matcher(set);
            for (const Encoding encoding : {Encoding::Utf8, Encoding::Utf16BE}) {
                const QByteArray bytes = EncodedText::fromString(text, encoding)->bytes();
                // The unit type is passed only as a tag, choosing bytes for UTF-8 and 16-bit units
                // for UTF-16BE over the same encoded bytes.
                const auto occurrencesIn = [&]<typename Unit>(size_t window, Unit) {
                    const units::View<Unit> units(reinterpret_cast<const Unit*>(bytes.constData()),
                                                  size_t(bytes.size()) / sizeof(Unit));
                    QList<std::tuple<size_t, size_t, size_t, int>> found;
                    matching::SpellingScratch scratch;
                    const auto accept = [&](size_t begin, size_t end) {
                        return !set.wholeWords || words::standsAlone(units, begin, end, encoding);
                    };
                    matching::findSpellings(
                        units, encoding, matcher, accept,
                        [&](size_t begin, size_t end, const SpellingMatcher::Occurrence& o) {
                            // An occurrence is compared by its unit span and its shape. The fourth
                            // tuple member is always 0.
                            found.append({begin, end, o.shape, 0});
                        },
                        scratch, window);
                    return found;
                };
                // A window of 1 << 20 units holds each whole text, so it serves as the answer each
                // small window must give.
                for (const size_t window : {1, 2, 3, 5, 8}) {
                    const bool same =
                        encoding == Encoding::Utf8
                            ? occurrencesIn(window, quint8()) == occurrencesIn(1 << 20, quint8())
                            : occurrencesIn(window, quint16()) == occurrencesIn(1 << 20, quint16());
                    if (!same)
                        QFAIL(qPrintable(QString("window %1: ").arg(window) +
                                         roundText(round, text, {set})));
                }
            }
        }
    }

    // Random texts of cased letters in several scripts, characters beyond 16 bits, digits,
    // "_" and "-", with sets of random marks among plain ones, in every encoding, with their
    // changes followed: as the reference gives them, and every change can be left out.
    void marksAgreeWithTheReference_data() { addEncodingRows(); }

    void marksAgreeWithTheReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        // The pieces mix Latin, Greek and Deseret case pairs, the Kelvin sign, long s, final
        // sigma, "ß", a combining accent, digits, "_", "-", a space and a newline.
        const QStringList pieces = {"a",          "A", "b",      "B",      "ab",     "_",
                                    "-",          " ", "\u00E9", "\u00C9", "\u00DF", "\u017F",
                                    "s",          "S", "k",      "\u212A", "\u03A3", "\u03C3",
                                    "\u03C2",     "1", "\u0301", "\n",     "Ab",     "\U00010400",
                                    "\U00010428", "c", "C",      "Bc",     "__"};
        // Only pieces the encoding can hold are used, so most texts can be encoded.
        const QStringList usable = piecesHeldBy(pieces, encoding);
        const auto randomPieces = [&](QRandomGenerator& random, int most) {
            return ::randomPieces(random, usable, most);
        };
        QRandomGenerator random(20261209);
        qint64 markedReplacements = 0;
        for (int round = 0; round < 5000; ++round) {
            const QString text = start + randomPieces(random, 40);
            FindReplaceSets sets;
            // bounded(1, n) draws from 1 to n - 1, so odd rounds use 1 to 4 sets and even rounds 1
            // to 11.
            for (int i = random.bounded(1, round % 2 ? 5 : 12); i > 0; --i) {
                QString find = randomPieces(random, 3);
                if (find.isEmpty())
                    find = usable[random.bounded(int(usable.size()))];
                // Every third round uses identifier finds and replaces, so the all-spellings path
                // has names it can split.
                if (round % 3 == 0) // identifiers, for all spellings
                    find = QStringList({"a_b", "aB", "A_B", "a-b", "Ab_a", "_a_bc", "a_bC_1",
                                        "ABc"})[random.bounded(8)];
                FindReplaceSet set{find, randomPieces(random, 3)};
                if (round % 3 == 0)
                    set.replace = QStringList({"x_y", "xY", "", "k1_s", "XSS_y", "x_y_z", "_x_y",
                                               "ab"})[random.bounded(8)];
                // In a third of sets the spelling kinds are random, possibly none, instead of what
                // the set was built with.
                if (random.bounded(3) == 0)
                    set.spellingKinds = quint8(random.bounded(AllSpellingKinds + 1));
                set.wholeWords = random.bounded(4) == 0;
                set.ignoreCase = random.bounded(2);
                set.keepCase = random.bounded(3) == 0;
                set.allSpellings = random.bounded(3) == 0;
                sets.append(set);
            }
            const auto input = EncodedText::fromString(text, encoding);
            // A text the encoding cannot hold is skipped.
            if (!input)
                continue;
            std::vector<qint64> expectedReplacements;
            const QString expected = referenceWithMarks(text, sets, expectedReplacements);
            // Rounds cycle through MatchingWays, so each way of matching is met with every kind of
            // round.
            const auto& [wayName, limits] = MatchingWays[round % MatchingWays.size()];
            const ReplacementOutcome outcome = PreparedSets(sets, limits).apply(*input, true);
            // The text and each set's count must both agree with the reference.
            if (outcome.text.toString() != expected || outcome.replacements != expectedReplacements)
                QFAIL(qPrintable(wayName + (": " + roundText(round, text, sets).toHtmlEscaped()) +
                                 " expected " + expected.toHtmlEscaped() + " got " +
                                 outcome.text.toString().toHtmlEscaped() + " replacements " +
                                 countsText(expectedReplacements) + " got " +
                                 countsText(outcome.replacements)));
            // Taking back every change must restore the input exactly, which checks the recorded
            // spans as well as the text.
            if (outcome.changed) {
                // Every change left out gives back the text as it was.
                ChangeMap shown;
                const std::vector<char> all(outcome.changes->spans.size(), 1);
                const EncodedText back =
                    leaveOutChanges(outcome.text, *outcome.changes, all, shown);
                if (back.toString() != text)
                    QFAIL(qPrintable("changes: " + roundText(round, text, sets).toHtmlEscaped()));
            }
            for (qsizetype i = 0; i < sets.size(); ++i)
                markedReplacements += hasMark(sets[i]) ? expectedReplacements[size_t(i)] : 0;
        }
        // Ensures the rounds exercised marked sets, and not only plain ones.
        QVERIFY(markedReplacements > 300);
    }

    // Find texts longer than those compared where they may begin, in texts of near matches
    // (the find text's pieces over and over, in any case, some cut short).
    void longFindTextsAgreeWithTheReference_data() { addEncodingRows(); }

    void longFindTextsAgreeWithTheReference()
    {
        QFETCH(Encoding, encoding);
        QFETCH(QString, start);
        // The pieces include long s, "K", "Σ" and a Deseret capital, which fold or change case
        // across byte widths.
        const QStringList usable =
            piecesHeldBy({"a", "A", "b", "ſ", "s", "k", "K", "Σ", "𐐀", "_", " "}, encoding);
        QRandomGenerator random(20261210);
        qint64 replacements = 0;
        for (int round = 0; round < 300; ++round) {
            // The final piece is one of the first three usable pieces, so the piece is never
            // empty.
            const QString piece = randomPieces(random, usable, 2) + usable[random.bounded(3)];
            // The find is 10 to 39 repeats of a short piece, and odd rounds add "_" and the piece,
            // so it may split into words.
            const QString find = piece.repeated(random.bounded(10, 40)) +
                                 (round % 2 ? QStringLiteral("_") + piece : QString());
            QString text = start;
            for (int near = random.bounded(1, 6); near > 0; --near) {
                // Takes from half the find up to its whole length. Most copies are cut short, and
                // some are the whole find.
                QString copy = find.left(random.bounded(int(find.size())) + find.size() / 2);
                if (copy.back().isHighSurrogate())
                    copy.chop(1); // whole characters: the reference reads no half of one
                // Half the copies are in capitals, so they match only when case is ignored or
                // through a spelling.
                text += random.bounded(2) ? copy.toUpper() : copy;
                text += randomPieces(random, usable, 2);
            }
            FindReplaceSet set{find, "x_y"};
            set.wholeWords = random.bounded(3) == 0;
            set.ignoreCase = random.bounded(2);
            set.keepCase = random.bounded(3) == 0;
            set.allSpellings = random.bounded(2);
            const auto input = EncodedText::fromString(text, encoding);
            if (!input)
                continue;
            std::vector<qint64> expectedReplacements;
            // One set, so expectedReplacements[0] is its count.
            const QString expected = referenceWithMarks(text, {set}, expectedReplacements);
            const auto& [wayName, limits] = MatchingWays[round % MatchingWays.size()];
            const ReplacementOutcome outcome = PreparedSets({set}, limits).apply(*input);
            if (outcome.text.toString() != expected)
                QFAIL(qPrintable(wayName + (": " + roundText(round, text, {set}).toHtmlEscaped()) +
                                 " expected " + expected.toHtmlEscaped() + " got " +
                                 outcome.text.toString().toHtmlEscaped()));
            replacements += expectedReplacements[0];
        }
        // Ensures enough long finds matched for the agreement to mean something.
        QVERIFY(replacements > 100);
    }
};

// Runs the slots without a GUI application. The moc include provides the meta-object code for the
// Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestSpellings)
#include "TestSpellings.moc"
