/*
 * Splits identifier-like texts into words and, for a find/replace set marked to match all
 * spellings, builds up to three folded keys, one per join (underscore, hyphen, nothing).
 * SetSpellings packs how a text was found into a SpellingShape word: bits 0–1 say how it was
 * found, bits 2–4 hold a case form or spelling kind, bits 5–6 the join, and two bits per word from
 * bit 8 hold each word's form. wordsShape turns a found text into such a shape, replacementOf
 * turns the shape back into the replacement in the same spelling, and describe names it.
 * spellingTexts and replacementTexts list the texts a set can find and put in.
 */
#include "matching/Spellings.h"

#include "matching/PatternMatcher.h"

#include <QChar>
#include <QSet>
#include <algorithm>

namespace
{

// Whether a text is one word of ASCII lower-case letters and digits, as most are: no need
// to look for where words begin.
bool isOneLowerAsciiWord(const QString& text)
{
    // An empty text is not such a word; any capital, underscore, hyphen or other character also
    // makes it false.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

// Digits and separators are neither capital nor small, so they count as uncased.
bool isCased(char32_t c)
{
    return isCapital(c) || isSmall(c);
}

} // namespace

// Splits at underscores and hyphens, before a capital that follows an uncased or small character
// ("parseHTTP" gives "parse", "HTTP"), and before the last capital of a run that a small letter
// follows. Returns an empty list when the text is empty, begins, ends or doubles a separator, or
// holds any character that is neither a letter nor a number.
QStringList identifierWords(const QString& text)
{
    if (isOneLowerAsciiWord(text))
        return {text};
    // The characters, each with where it begins in the text, and the text's end last.
    std::vector<std::pair<char32_t, qsizetype>> characters;
    // Surrogate pairs are read as one character, so words are cut by characters while `second`
    // keeps offsets in UTF-16 units for mid().
    for (qsizetype at = 0; at < text.size();) {
        const bool pair =
            at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        characters.emplace_back(pair ? QChar::surrogateToUcs4(text[at], text[at + 1])
                                     : char32_t(text[at].unicode()),
                                at);
        at += pair ? 2 : 1;
    }
    // The sentinel closes the last word through the separator branch. It also means characters[i +
    // 1] exists for every real character read in acronymEnds. For an empty text the sentinel is at
    // i == word, so the result is empty.
    characters.emplace_back(u'_', text.size());
    QStringList words;
    size_t word = 0; // the character the word being read begins with
    const auto upper = [&](size_t i) { return isCapital(characters[i].first); };
    for (size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i].first;
        // Takes the units from the word's first character up to where character i begins, so a
        // pair stays whole.
        const auto endWord = [&] {
            words << text.mid(characters[word].second,
                              characters[i].second - characters[word].second);
        };
        if (c == u'_' || c == u'-') {
            if (i == word)
                return {}; // a separator first, last or doubled
            endWord();
            word = i + 1;
            continue;
        }
        if (!QChar::isLetterOrNumber(c))
            return {};
        // A digit counts as not capital, so "x86Y" splits before the Y.
        const bool lowerToUpper = i > word && !upper(i - 1) && upper(i);
        // An upper-case letter followed by a lower-case one begins a word ("HTTPServer");
        // a separator stands after every letter, at the end too.
        const bool acronymEnds =
            i > word && upper(i - 1) && upper(i) && isSmall(characters[i + 1].first);
        if (lowerToUpper || acronymEnds) {
            endWord();
            word = i;
        }
    }
    return words;
}

// The names are joined with commas in the table's order; no bits give an empty string.
QString spellingKindsText(quint8 kinds)
{
    QStringList words;
    for (const SpellingKindName& kind : SpellingKindNames) {
        if (kinds & bitOf(kind.kind))
            words << QString::fromLatin1(kind.option);
    }
    return words.join(u',');
}

// Empty parts are skipped and each part is trimmed. An unknown name fails the whole text, while a
// repeated one just sets its bit again. An empty text gives 0.
std::optional<quint8> spellingKindsFrom(const QString& text)
{
    quint8 kinds = 0;
    for (const QString& word : text.split(u',', Qt::SkipEmptyParts)) {
        const auto kind = std::find_if(
            SpellingKindNames.begin(), SpellingKindNames.end(),
            [&](const SpellingKindName& known) { return word.trimmed() == known.option; });
        if (kind == SpellingKindNames.end())
            return std::nullopt;
        kinds |= bitOf(kind->kind);
    }
    return kinds;
}

namespace
{

// The parts of a shape (see SpellingShape): how it was found, then the case form (found
// ignoring case) or the kind (found word by word), the join, and each word's form.
enum class Found : quint64 { Typed, TypedFolded, Words, WordsFolded };
// Each of these three values fits in the two bits a word has in a shape.
enum WordForm : quint64 { Lower, Upper, Title };

constexpr Found foundOf(SpellingShape shape)
{
    return Found(shape & 3);
}
// For a text found ignoring case this is a CaseForm; for one found word by word it is a
// SpellingKind.
constexpr quint64 detailOf(SpellingShape shape)
{
    return (shape >> 2) & 7;
}
constexpr SetSpellings::Join joinOf(SpellingShape shape)
{
    return SetSpellings::Join((shape >> 5) & 3);
}
// Word n's form sits at bits 8 + 2n, so the second word's form is at bits 10–11.
constexpr int formOf(SpellingShape shape, qsizetype word)
{
    return int((shape >> (8 + 2 * word)) & 3);
}
// Word forms are left zero here; wordsShape ORs them in.
constexpr SpellingShape shapeOf(Found found, quint64 detail, SetSpellings::Join join)
{
    return quint64(found) | detail << 2 | quint64(join) << 5;
}

const char16_t* separatorOf(SetSpellings::Join join)
{
    switch (join) {
    case SetSpellings::Join::Underscore:
        return u"_";
    case SetSpellings::Join::Hyphen:
        return u"-";
    case SetSpellings::Join::Nothing:
        break;
    }
    return u"";
}

// A word in a form, one character to one (so that a spelling has the key's length).
std::u32string simplyInForm(const std::u32string& word, int form)
{
    // Each character maps to one, so the text built in spellingTexts has the key's length, which
    // is what wordsShape reads.
    std::u32string out = word;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = form == Upper             ? QChar::toUpper(out[i])
                 : form == Title && i == 0 ? QChar::toTitleCase(out[i])
                                           : QChar::toLower(out[i]);
    }
    return out;
}

// What one word of a found text can be.
struct WordCase {
    bool capital = false;
    bool small = false;
    int cased = 0;

    // Characters that are neither capital nor small, such as digits, are skipped. `small` is set
    // by any cased character that is not capital.
    explicit WordCase(const char32_t* word, size_t length)
    {
        for (size_t i = 0; i < length; ++i) {
            const bool isCap = isCapital(word[i]);
            if (!isCap && !isSmall(word[i]))
                continue;
            ++cased;
            capital = capital || isCap;
            small = small || !isCap;
        }
    }
    // A word with no cased characters passes both tests.
    bool lowerOk() const { return !capital; }
    bool upperOk() const { return !small; }
};

// Whether a found word is its typed word in lower case, UPPER case or Title case (its first
// character in title case, the rest lower), character by character.
bool inOneForm(const char32_t* found, const std::array<char32_t, 3>* typed, size_t length)
{
    // `typed` holds each typed character's lower, upper and title forms, indexed by WordForm. For
    // typed "http", found "Http" passes the title test (H, then lower), while "hTTP" passes none.
    const auto all = [&](int form, size_t from) {
        for (size_t i = from; i < length; ++i) {
            if (found[i] != typed[i][size_t(form)])
                return false;
        }
        return true;
    };
    return all(Lower, 0) || all(Upper, 0) || (found[0] == typed[0][Title] && all(Lower, 1));
}

// describe indexes this list by a CaseForm's value, so its order follows that enum's.
const QStringList CaseNames = {"as typed (its case mixed)", "lower case", "UPPER CASE",
                               "Title case", "Title Case words"};

} // namespace

// Leading and trailing underscores become prefix and suffix, so "__init__" gives prefix "__",
// words {"init"} and suffix "__". A text of only underscores leaves nothing to split and fails.
std::optional<SetSpellings::Name> SetSpellings::nameOf(const QString& text)
{
    Name name;
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u'_')
        ++begin;
    while (end > begin && text[end - 1] == u'_')
        --end;
    name.prefix = text.left(begin);
    name.suffix = text.mid(end);
    name.words = identifierWords(text.mid(begin, end - begin));
    if (name.words.isEmpty())
        return std::nullopt;
    return name;
}

SetSpellings::SetSpellings(const FindReplaceSet& set)
    : m_set(set), m_typed(charactersOf(set.find)), m_ignoreCase(set.ignoresCase())
{
    // Without keys the set is found only as typed (or ignoring case). A single lower-case ASCII
    // word gets no keys, because it has only one word.
    if (!set.allSpellings || set.regex || isOneLowerAsciiWord(set.find))
        return;
    const std::optional<Name> find = nameOf(set.find);
    const std::optional<Name> replace = nameOf(set.replace);
    // A find needs two to MostWordsSpelt words, and a replace text must split into words or be
    // empty. A replace such as "foo bar", which has a space, leaves the set without spellings.
    if (!find || find->words.size() < 2 || find->words.size() > MostWordsSpelt ||
        (!replace && !set.replace.isEmpty()))
        return;
    m_find = *find;
    // An empty replace gives a Name without words, and replacementOf then puts in an empty text
    // for spellings found word by word.
    m_replace = replace.value_or(Name());
    std::vector<std::u32string> words;
    for (const QString& word : m_find.words) {
        words.push_back(charactersOf(word));
        // The characters of all words are kept in one flat list; m_wordLengths lets wordsShape and
        // alternativesOf step through it one word at a time.
        m_wordLengths.push_back(words.back().size());
        for (const char32_t c : words.back())
            m_wordCharacters.push_back(
                {QChar::toLower(c), QChar::toUpper(c), QChar::toTitleCase(c)});
    }
    // Joined with nothing, two characters without case would run into one ("x86_64").
    bool joinsWithNothing = true;
    // Words such as "x86" and "64" meet with uncased characters on both sides, so no key joins
    // with nothing.
    for (size_t i = 1; i < words.size(); ++i)
        joinsWithNothing =
            joinsWithNothing && (isCased(words[i - 1].back()) || isCased(words[i][0]));
    const quint8 kinds = set.spellingKinds;
    const auto takes = [&](SpellingKind kind) { return (kinds & bitOf(kind)) != 0; };
    std::vector<Join> joins;
    // snake_case and SCREAMING_CASE differ only in case, so one folded key finds both, and
    // wordsShape tells them apart.
    if (takes(SpellingKind::Snake) || takes(SpellingKind::Screaming))
        joins.push_back(Join::Underscore);
    if (takes(SpellingKind::Kebab) && m_find.prefix.isEmpty() && m_find.suffix.isEmpty())
        joins.push_back(Join::Hyphen);
    if (joinsWithNothing &&
        (takes(SpellingKind::Camel) || takes(SpellingKind::Pascal) || takes(SpellingKind::Flat)))
        joins.push_back(Join::Nothing);
    // The keys come in the order underscore, hyphen, nothing, with at most one key per join. Each
    // is the whole folded text, prefix and suffix included.
    for (const Join join : joins) {
        const QString text = m_find.prefix +
                             m_find.words.join(QString::fromUtf16(separatorOf(join))) +
                             m_find.suffix;
        m_keys.push_back({charactersOf(foldCase(text)), join});
    }
}

// Gives, for each character position of a spelling under this key, the characters allowed there.
// The prefix, suffix and separators must match exactly. Each typed character may be its lower,
// upper or title form, with repeats dropped, so 'f' gives {f, F}.
std::vector<std::vector<char32_t>> SetSpellings::alternativesOf(const Key& key) const
{
    const auto exactly = [](const QString& text, std::vector<std::vector<char32_t>>& out) {
        for (const char32_t c : charactersOf(text))
            out.push_back({c});
    };
    std::vector<std::vector<char32_t>> alternatives;
    exactly(m_find.prefix, alternatives);
    size_t typedAt = 0;
    for (size_t word = 0; word < m_wordLengths.size(); ++word) {
        if (word > 0)
            exactly(QString::fromUtf16(separatorOf(key.join)), alternatives);
        for (size_t i = 0; i < m_wordLengths[word]; ++i, ++typedAt) {
            const std::array<char32_t, 3>& forms = m_wordCharacters[typedAt];
            std::vector<char32_t> distinct;
            for (const char32_t c : forms) {
                if (std::find(distinct.begin(), distinct.end(), c) == distinct.end())
                    distinct.push_back(c);
            }
            alternatives.push_back(std::move(distinct));
        }
    }
    exactly(m_find.suffix, alternatives);
    return alternatives;
}

// `found` holds the key's length of characters. The prefix is only underscores, so its unit count
// is its character count. Each word must be one form of its typed word, and separators are stepped
// over one character at a time. The result is null when a word is in mixed case or when the kind
// the text shows is not one the set takes.
std::optional<SpellingShape> SetSpellings::wordsShape(const char32_t* found, const Key& key) const
{
    const size_t separator = key.join == Join::Nothing ? 0 : 1;
    size_t at = size_t(m_find.prefix.size());
    bool allLower = true;
    bool allUpper = true;
    bool anyCased = false;
    bool capitalStarts = true; // every word after the first begins with a capital
    std::vector<WordCase> cases;
    size_t typedAt = 0;
    for (size_t word = 0; word < m_wordLengths.size(); ++word) {
        if (!inOneForm(found + at, m_wordCharacters.data() + typedAt, m_wordLengths[word]))
            return std::nullopt;
        typedAt += m_wordLengths[word];
        const WordCase wordCase(found + at, m_wordLengths[word]);
        allLower = allLower && wordCase.lowerOk();
        allUpper = allUpper && wordCase.upperOk();
        anyCased = anyCased || wordCase.cased > 0;
        // A later word that begins with a digit also stops camel and Pascal.
        if (word > 0 && !isCapital(found[at]))
            capitalStarts = false;
        cases.push_back(wordCase);
        at += m_wordLengths[word] + separator;
    }
    // The hyphen join stays kebab whatever its case. With nothing between words, "FOOBAR" is flat,
    // "fooBar" is camel (its first character is small) and "FooBar" is Pascal.
    SpellingKind kind = SpellingKind::Kebab;
    if (key.join == Join::Underscore) {
        kind = allUpper && anyCased ? SpellingKind::Screaming : SpellingKind::Snake;
    } else if (key.join == Join::Nothing) {
        if (allLower || allUpper)
            kind = SpellingKind::Flat;
        else if (capitalStarts)
            kind =
                isCapital(found[m_find.prefix.size()]) ? SpellingKind::Pascal : SpellingKind::Camel;
        else
            return std::nullopt;
    }
    if (!(m_set.spellingKinds & bitOf(kind)))
        return std::nullopt;
    // Each word's form: one for all where the text has one case; else a word's own, a
    // single capital Title, and a word without case that of the word before it (the first,
    // lower).
    std::vector<int> forms;
    for (size_t word = 0; word < cases.size(); ++word) {
        const WordCase& c = cases[word];
        if (allLower || allUpper)
            forms.push_back(allLower ? Lower : Upper);
        else if (c.cased > 0)
            forms.push_back(c.lowerOk() ? Lower : c.upperOk() && c.cased >= 2 ? Upper : Title);
        else
            forms.push_back(word > 0 ? forms[word - 1] : int(Lower));
    }
    SpellingShape shape = shapeOf(Found::Words, quint64(kind), key.join);
    for (size_t word = 0; word < forms.size(); ++word)
        shape |= quint64(forms[word]) << (8 + 2 * word);
    return shape;
}

SpellingShape SetSpellings::typedShape()
{
    return shapeOf(Found::Typed, 0, Join::Underscore);
}

SpellingShape SetSpellings::foldedShape(CaseForm form)
{
    return shapeOf(Found::TypedFolded, quint64(form), Join::Underscore);
}

std::optional<CaseForm> SetSpellings::caseFormOfFolded(SpellingShape shape)
{
    if (foundOf(shape) != Found::TypedFolded)
        return std::nullopt;
    return CaseForm(detailOf(shape));
}

// Without keep case, the replacement goes in as typed whatever case was found.
SpellingShape SetSpellings::foldedShape(const char32_t* found, size_t length) const
{
    return foldedShape(m_set.keepCase ? caseFormOf(found, length) : CaseForm::AsTyped);
}

// Found on a key ignoring case: the case form is read over the key's whole length and the join is
// kept, so the replacement takes that join.
SpellingShape SetSpellings::foldedShape(const char32_t* found, const Key& key) const
{
    const CaseForm form = m_set.keepCase ? caseFormOf(found, key.folded.size()) : CaseForm::AsTyped;
    return shapeOf(Found::WordsFolded, quint64(form), key.join);
}

QString SetSpellings::joined(const QStringList& words, Join join, const Name& name) const
{
    return name.prefix + words.join(QString::fromUtf16(separatorOf(join))) + name.suffix;
}

// A word the replace text writes in capitals ("SSL" of "wolfSSL") stays so, but in lower case.
QString SetSpellings::replaceWord(qsizetype word, int form) const
{
    const QString& text = m_replace.words[word];
    const std::u32string characters = charactersOf(text);
    const WordCase wordCase(characters.data(), characters.size());
    // Lower always lowers. Upper and Title keep a word that is all capitals and has two or more
    // cased characters.
    if (form != Lower && wordCase.upperOk() && wordCase.cased >= 2)
        return text;
    return inCase(text, form == Lower   ? CaseForm::Lower
                        : form == Upper ? CaseForm::Upper
                                        : CaseForm::Title);
}

// Word by word, each replacement word takes the form of the found word at the same index, and
// replacement words beyond the find's last word take that last word's form. With find "foo_bar",
// replace "baz_qux_quux" and found "fooBar" (camel: Lower, Title), the result is "bazQuxQuux".
QString SetSpellings::replacementOf(SpellingShape shape) const
{
    const CaseForm caseForm = CaseForm(detailOf(shape));
    switch (foundOf(shape)) {
    case Found::Typed:
        // A pattern's replacement of no group: its text, escapes read.
        if (m_set.regex)
            return constantReplacementOf(m_set).value_or(m_set.replace);
        return m_set.replace;
    case Found::TypedFolded:
        return inCase(m_set.replace, caseForm);
    case Found::Words: {
        if (m_replace.words.isEmpty())
            return {};
        const qsizetype lastFound = m_find.words.size() - 1;
        QStringList words;
        for (qsizetype word = 0; word < m_replace.words.size(); ++word)
            words << replaceWord(word, formOf(shape, std::min(word, lastFound)));
        return joined(words, joinOf(shape), m_replace);
    }
    case Found::WordsFolded:
        if (m_replace.words.isEmpty())
            return {};
        return inCase(joined(m_replace.words, joinOf(shape), m_replace), caseForm);
    }
    return m_set.replace;
}

// A typed find is described only when the set has other spellings; a word-by-word find is named by
// its kind, and a folded one by its join (for a key), "ignoring case" and, with keep case, the
// case it was put in.
QString SetSpellings::describe(SpellingShape shape) const
{
    QStringList how;
    const Found found = foundOf(shape);
    // Told apart from the other spellings of a set that finds them.
    if (found == Found::Typed)
        return m_keys.empty() ? QString() : QStringLiteral("as typed");
    if (found == Found::Words)
        return QStringLiteral("as ") +
               QString::fromLatin1(SpellingKindNames[size_t(detailOf(shape))].name);
    if (found == Found::WordsFolded) {
        static const QStringList joins = {"as snake_case", "as kebab-case",
                                          "as words run together"};
        how << joins[int(joinOf(shape))];
    }
    how << QStringLiteral("ignoring case");
    if (m_set.keepCase)
        how << QStringLiteral("put in ") + CaseNames[int(detailOf(shape))];
    return how.join(QStringLiteral(", "));
}

namespace
{

// Names of more words than this are shown by their plainest spellings only.
constexpr qsizetype MostWordsEnumerated = 10;

} // namespace

// Returns at most `most` texts, the find first, while `total` counts every distinct spelling
// found, even those beyond that limit. A candidate counts only when wordsShape accepts it under
// its key, which drops spellings of kinds the set does not take.
QStringList SetSpellings::spellingTexts(qsizetype most, qsizetype& total) const
{
    QStringList texts = {m_set.find};
    QSet<QString> seen = {m_set.find};
    total = 1;
    const auto offer = [&](const Key& key, const std::vector<int>& forms) {
        std::u32string text = charactersOf(m_find.prefix);
        for (size_t word = 0; word < forms.size(); ++word) {
            if (word > 0)
                text += charactersOf(QString::fromUtf16(separatorOf(key.join)));
            text += simplyInForm(charactersOf(m_find.words[qsizetype(word)]), forms[word]);
        }
        text += charactersOf(m_find.suffix);
        const QString spelt = textOf(text.data(), text.size());
        if (seen.contains(spelt) || !wordsShape(text.data(), key))
            return;
        seen.insert(spelt);
        ++total;
        if (texts.size() < most)
            texts << spelt;
    };
    const size_t count = m_wordLengths.size();
    // The plainest of each kind first: snake, SCREAMING, camel, Pascal, kebab, flat.
    std::vector<int> camel(count, Title);
    camel[0] = Lower;
    const std::vector<std::pair<Join, std::vector<int>>> plainest = {
        {Join::Underscore, std::vector<int>(count, Lower)},
        {Join::Underscore, std::vector<int>(count, Upper)},
        {Join::Nothing, camel},
        {Join::Nothing, std::vector<int>(count, Title)},
        {Join::Hyphen, std::vector<int>(count, Lower)},
        {Join::Nothing, std::vector<int>(count, Lower)},
        {Join::Nothing, std::vector<int>(count, Upper)}};
    // Each plainest form is offered only under a key of its join, so a kind without such a key
    // adds nothing.
    for (const auto& [join, forms] : plainest) {
        for (const Key& key : m_keys) {
            if (key.join == join)
                offer(key, forms);
        }
    }
    // Each key would take 3^count texts, which is 59049 for ten words.
    if (qsizetype(count) > MostWordsEnumerated)
        return texts;
    // Then every other, those joined by a capital first (where acronyms are: mbedTLS).
    std::vector<const Key*> keys;
    for (const Join join : {Join::Nothing, Join::Underscore, Join::Hyphen}) {
        for (const Key& key : m_keys) {
            if (key.join == join)
                keys.push_back(&key);
        }
    }
    // The forms work as a base-3 counter with the first word as the lowest digit: two words give
    // (L,L), (U,L), (T,L), (L,U), …, (T,T), nine texts in all, after which every digit wraps back
    // and the loop stops.
    for (const Key* keyOfJoin : keys) {
        const Key& key = *keyOfJoin;
        std::vector<int> forms(count, Lower);
        for (;;) {
            offer(key, forms);
            size_t word = 0;
            while (word < count && forms[word] == Title)
                forms[word++] = Lower;
            if (word == count)
                break;
            ++forms[word];
        }
    }
    return texts;
}

// Camel lowers its first word and Title-cases the rest, Pascal Title-cases all words, SCREAMING
// uses upper case, and snake, kebab and flat use lower case. With no keys the result is empty.
QString SetSpellings::plainest(SpellingKind kind) const
{
    if (m_keys.empty())
        return {};
    QStringList words;
    for (qsizetype word = 0; word < m_find.words.size(); ++word) {
        const bool title = kind == SpellingKind::Pascal || (kind == SpellingKind::Camel && word);
        words << inCase(m_find.words[word], kind == SpellingKind::Screaming ? CaseForm::Upper
                                            : title                         ? CaseForm::Title
                                                                            : CaseForm::Lower);
    }
    const Join join = kind == SpellingKind::Kebab ? Join::Hyphen
                      : kind == SpellingKind::Snake || kind == SpellingKind::Screaming
                          ? Join::Underscore
                          : Join::Nothing;
    return joined(words, join, m_find);
}

// Lists the replace text and every piece replacementOf can build a replacement from. These are the
// case variants, each word in each form, each key's joined text, and its separator, prefix and
// suffix.
QStringList SetSpellings::replacementTexts() const
{
    if (m_set.regex)
        return replacementLiterals(m_set.replace);
    QStringList texts = {m_set.replace};
    // Without keep case, a replacement goes in as typed, or word by word.
    for (int form = 1; m_set.keepCase && form < CaseForms; ++form)
        texts << inCase(m_set.replace, CaseForm(form));
    if (m_keys.empty() || m_replace.words.isEmpty())
        return texts;
    for (qsizetype word = 0; word < m_replace.words.size(); ++word) {
        for (const int form : {Lower, Upper, Title})
            texts << replaceWord(word, form);
    }
    for (const Key& key : m_keys) {
        const QString asTyped = joined(m_replace.words, key.join, m_replace);
        texts << asTyped;
        for (int form = 1; m_set.keepCase && form < CaseForms; ++form)
            texts << inCase(asTyped, CaseForm(form));
        texts << QString::fromUtf16(separatorOf(key.join)) << m_replace.prefix << m_replace.suffix;
    }
    return texts;
}

bool findsMoreThanItsText(const FindReplaceSet& set)
{
    // An empty find finds nothing. A SetSpellings is built only to learn whether the set has any
    // keys.
    return !set.find.isEmpty() && (set.regex || set.ignoresCase() ||
                                   (set.allSpellings && !SetSpellings(set).keys().empty()));
}

// Compares loosely: with ignore case both texts are folded, and with spellings '_' and '-' are
// also dropped, so find "foo_bar" and replace "FooBar" both become "foobar" and count as a match.
bool mayPutInWhatWasThere(const FindReplaceSet& set)
{
    // (A pattern's replacements that put back what they matched are counted as they are made.)
    if (set.find == set.replace)
        return true;
    if (!set.ignoresCase() && !set.allSpellings)
        return false;
    const auto form = [&](QString text) {
        if (set.allSpellings)
            text.remove(u'_').remove(u'-');
        return foldCase(text);
    };
    return form(set.find) == form(set.replace);
}

QStringList replacementsOf(const FindReplaceSet& set)
{
    return SetSpellings(set).replacementTexts();
}
