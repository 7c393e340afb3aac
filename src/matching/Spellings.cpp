#include "matching/Spellings.h"

#include "matching/Borders.h"

#include <QChar>
#include <algorithm>
#include <mutex>
#include <unordered_map>

char32_t foldCase(char32_t character)
{
    return QChar::toCaseFolded(character);
}

std::vector<char32_t> caseVariantsOf(char32_t character)
{
    // The characters of each folded form that more than one character has, made once.
    static std::unordered_map<char32_t, std::vector<char32_t>> sharing;
    static std::once_flag made;
    std::call_once(made, [] {
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const char32_t folded = foldCase(c);
            if (folded != c && (c < 0xD800 || c > 0xDFFF))
                sharing[folded].push_back(c);
        }
        for (auto& [folded, characters] : sharing)
            characters.push_back(folded);
    });
    const auto found = sharing.find(foldCase(character));
    if (found == sharing.end())
        return {character};
    return found->second;
}

namespace
{

std::u32string ucs4(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    return std::u32string(characters.begin(), characters.end());
}

// QString::fromUcs4 would drop a byte-order mark at the start: it is a character like any.
QString fromCharacters(const char32_t* characters, size_t count)
{
    QString text;
    text.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i) {
        const char32_t c = characters[i];
        if (QChar::requiresSurrogates(c))
            text += QChar(QChar::highSurrogate(c)), text += QChar(QChar::lowSurrogate(c));
        else
            text += QChar(char16_t(c));
    }
    return text;
}

bool isUpper(char32_t c)
{
    return QChar::isUpper(c);
}

bool isLower(char32_t c)
{
    return QChar::isLower(c);
}

QString capitalised(const QString& lowerWord)
{
    if (!lowerWord.isEmpty() && !lowerWord.front().isSurrogate()) {
        QString word = lowerWord;
        word.front() = QChar(QChar::toTitleCase(word.front().unicode()));
        return word;
    }
    std::u32string characters = ucs4(lowerWord);
    if (characters.empty())
        return lowerWord;
    characters.front() = QChar::toTitleCase(characters.front());
    return fromCharacters(characters.data(), characters.size());
}

QString camel(const QStringList& lowerWords, bool firstCapital)
{
    QString text;
    for (qsizetype i = 0; i < lowerWords.size(); ++i)
        text += i == 0 && !firstCapital ? lowerWords[i] : capitalised(lowerWords[i]);
    return text;
}

// The five spellings of words, in a fixed order.
QStringList fiveSpellings(const QStringList& words)
{
    QStringList lower;
    for (const QString& word : words)
        lower << word.toLower();
    return {lower.join(u'_'), lower.join(u'_').toUpper(), camel(lower, false), camel(lower, true),
            lower.join(u'-')};
}

// Whether a text is one word of ASCII lower-case letters and digits, as most are: no need
// to look for where words begin.
bool isOneLowerAsciiWord(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

// Whether a find text of these words has other spellings, with a replace text of these: an
// identifier of several words (then the five spellings differ: "a_b" is not "a-b"), and a
// replace text that is one of any number, or none.
bool hasOtherSpellings(const QStringList& findWords, const QStringList& replaceWords,
                       const QString& replace)
{
    return findWords.size() >= 2 && (replace.isEmpty() || !replaceWords.isEmpty());
}

bool hasOtherSpellings(const FindReplaceSet& set)
{
    return !isOneLowerAsciiWord(set.find) &&
           hasOtherSpellings(identifierWords(set.find), identifierWords(set.replace), set.replace);
}

} // namespace

QString characterText(char32_t character)
{
    return fromCharacters(&character, 1);
}

QStringList identifierWords(const QString& text)
{
    if (isOneLowerAsciiWord(text))
        return {text};
    // The characters, each with where it begins in the text, and the text's end last.
    std::vector<std::pair<char32_t, qsizetype>> characters;
    for (qsizetype at = 0; at < text.size();) {
        const bool pair =
            at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate();
        characters.emplace_back(pair ? QChar::surrogateToUcs4(text[at], text[at + 1])
                                     : char32_t(text[at].unicode()),
                                at);
        at += pair ? 2 : 1;
    }
    characters.emplace_back(u'_', text.size());
    QStringList words;
    size_t word = 0; // the character the word being read begins with
    const auto upper = [&](size_t i) { return isUpper(characters[i].first); };
    for (size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i].first;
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
        const bool lowerToUpper = i > word && !upper(i - 1) && upper(i);
        // An upper-case letter followed by a lower-case one begins a word ("HTTPServer");
        // a separator stands after every letter, at the end too.
        const bool acronymEnds =
            i > word && upper(i - 1) && upper(i) && isLower(characters[i + 1].first);
        if (lowerToUpper || acronymEnds) {
            endWord();
            word = i;
        }
    }
    return words;
}

CaseForm caseFormOf(const char32_t* found, size_t length)
{
    bool anyUpper = false;
    bool anyLower = false;
    bool upperAfterFirst = false;
    bool firstIsUpper = false;
    bool seenCased = false;
    for (size_t i = 0; i < length; ++i) {
        const bool upper = isUpper(found[i]);
        const bool lower = isLower(found[i]);
        if (!upper && !lower)
            continue;
        if (!seenCased)
            firstIsUpper = upper;
        else if (upper)
            upperAfterFirst = true;
        seenCased = true;
        anyUpper = anyUpper || upper;
        anyLower = anyLower || lower;
    }
    if (!anyUpper && anyLower)
        return CaseForm::Lower;
    if (firstIsUpper && !upperAfterFirst)
        return CaseForm::Title;
    if (anyUpper && !anyLower)
        return CaseForm::Upper;
    return CaseForm::AsTyped;
}

QString inCase(const QString& replace, CaseForm form)
{
    switch (form) {
    case CaseForm::Lower:
        return replace.toLower();
    case CaseForm::Upper:
        return replace.toUpper();
    case CaseForm::Title:
        return capitalised(replace.toLower());
    case CaseForm::AsTyped:
        break;
    }
    return replace;
}

QString inCaseOf(const QString& replace, const QString& found)
{
    const std::u32string characters = ucs4(found);
    return inCase(replace, caseFormOf(characters.data(), characters.size()));
}

std::vector<Spelling> spellingsOf(const FindReplaceSet& set)
{
    std::vector<Spelling> spellings = {{set.find, set.replace}};
    if (!set.allSpellings)
        return spellings;
    const QStringList findWords = identifierWords(set.find);
    const QStringList replaceWords = identifierWords(set.replace);
    if (!hasOtherSpellings(findWords, replaceWords, set.replace))
        return spellings;
    const QStringList finds = fiveSpellings(findWords);
    const QStringList replaces =
        replaceWords.isEmpty() ? QStringList(5, QString()) : fiveSpellings(replaceWords);
    for (qsizetype i = 0; i < finds.size(); ++i) {
        const auto same = [&](const Spelling& known) { return known.find == finds[i]; };
        if (std::none_of(spellings.begin(), spellings.end(), same))
            spellings.push_back({finds[i], replaces[i]});
    }
    return spellings;
}

bool findsMoreThanItsText(const FindReplaceSet& set)
{
    return !set.find.isEmpty() &&
           (set.ignoresCase() || (set.allSpellings && hasOtherSpellings(set)));
}

namespace
{

// The name of the spelling of the set's words that `found` is, in its case or ignoring it.
QString spellingName(const FindReplaceSet& set, const QString& found, bool ignoringCase)
{
    static const QStringList names = {"snake_case", "SCREAMING_SNAKE_CASE", "camelCase",
                                      "PascalCase", "kebab-case"};
    const QStringList spellings = fiveSpellings(identifierWords(set.find));
    const auto same = [&](const QString& spelling) {
        return ignoringCase ? foldCase(spelling) == foldCase(found) : spelling == found;
    };
    for (qsizetype i = 0; i < spellings.size(); ++i) {
        if (same(spellings[i]))
            return QStringLiteral("as ") + names[i];
    }
    return same(set.find) ? QStringLiteral("as typed") : QString();
}

} // namespace

QString howFound(const FindReplaceSet& set, const QString& found)
{
    QStringList how;
    bool exact = found == set.find;
    if (set.allSpellings && hasOtherSpellings(set)) {
        QString name = spellingName(set, found, false);
        exact = !name.isEmpty();
        if (name.isEmpty())
            name = spellingName(set, found, true);
        if (name != QLatin1String("as typed"))
            how << name;
    }
    if (set.ignoresCase() && !exact)
        how << QStringLiteral("ignoring case");
    if (set.keepCase) {
        static const QStringList cases = {"as typed (its case mixed)", "lower case", "UPPER CASE",
                                          "Title case"};
        const std::u32string characters = ucs4(found);
        how << QStringLiteral("put in ") +
                   cases[int(caseFormOf(characters.data(), characters.size()))];
    }
    return how.join(QStringLiteral(", "));
}

QStringList replacementsOf(const FindReplaceSet& set)
{
    QStringList texts;
    for (const Spelling& spelling : spellingsOf(set)) {
        for (int form = 0; form < (set.keepCase ? CaseForms : 1); ++form)
            texts << inCase(spelling.replace, CaseForm(form));
    }
    return texts;
}

SpellingMatcher::SpellingMatcher(const FindReplaceSet& set)
    : m_ignoreCase(set.ignoresCase()), m_keepCase(set.keepCase)
{
    for (const Spelling& spelling : spellingsOf(set)) {
        if (spelling.find.isEmpty())
            continue;
        Form form;
        for (const char32_t c : ucs4(spelling.find)) {
            form.find.push_back(c);
            form.foldedFind.push_back(foldCase(c));
        }
        // Without keep case only the replace text as typed is ever put in.
        for (int caseForm = 0; caseForm < (m_keepCase ? CaseForms : 1); ++caseForm)
            form.replaces[size_t(caseForm)] = inCase(spelling.replace, CaseForm(caseForm));
        m_firstCharacters.push_back(form.find.front());
        if (m_ignoreCase)
            m_firstCharacters.push_back(form.foldedFind.front());
        m_longestFind = std::max(m_longestFind, form.find.size());
        m_forms.push_back(std::move(form));
    }
}

std::vector<std::u32string> SpellingMatcher::findTexts() const
{
    std::vector<std::u32string> texts;
    for (const Form& form : m_forms)
        texts.emplace_back(form.find.begin(), form.find.end());
    return texts;
}

std::vector<std::array<QString, CaseForms>> SpellingMatcher::replaceTexts() const
{
    std::vector<std::array<QString, CaseForms>> texts;
    for (const Form& form : m_forms)
        texts.push_back(form.replaces);
    return texts;
}

QString foldCase(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : ucs4(text))
        out += characterText(foldCase(c));
    return out;
}

bool mayPutInWhatWasThere(const FindReplaceSet& set)
{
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

void foldCase(const std::vector<char32_t>& text, std::vector<char32_t>& folded)
{
    folded.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        folded[i] = text[i] < 0x80 ? (text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 32 : text[i])
                                   : foldCase(text[i]);
}

namespace
{

// Find texts up to this long are compared where they may begin; longer ones are found by
// their borders, so that a text of near matches costs no more than with a short one.
constexpr size_t LongFind = 32;

// Marks in `starts` every place before `limit` where `find` begins in `text`.
void markStarts(const std::vector<char32_t>& text, const std::vector<char32_t>& find, size_t limit,
                std::vector<char>& starts)
{
    starts.assign(limit, 0);
    const std::vector<size_t> borders = bordersOf(find);
    for (size_t i = 0, matched = 0; i < text.size(); ++i) {
        matched = readOn(find, borders, matched, text[i]);
        if (matched == find.size()) {
            const size_t start = i + 1 - find.size();
            if (start >= limit)
                return;
            starts[start] = 1;
        }
    }
}

} // namespace

void SpellingMatcher::occurrences(const std::vector<char32_t>& text,
                                  const std::vector<char32_t>& folded,
                                  const std::function<bool(size_t, size_t)>& accept,
                                  std::vector<Occurrence>& found, size_t beginsBefore) const
{
    const auto first = [&](char32_t c) {
        return std::find(m_firstCharacters.begin(), m_firstCharacters.end(), c) !=
               m_firstCharacters.end();
    };
    found.clear();
    const size_t limit = std::min(text.size(), beginsBefore);
    // By spelling, exact and then folded: where each begins, for long find texts.
    std::vector<std::vector<char>> starts;
    if (m_longestFind > LongFind) {
        starts.resize(2 * m_forms.size());
        for (size_t spelling = 0; spelling < m_forms.size(); ++spelling) {
            markStarts(text, m_forms[spelling].find, limit, starts[2 * spelling]);
            if (m_ignoreCase)
                markStarts(folded, m_forms[spelling].foldedFind, limit, starts[2 * spelling + 1]);
        }
    }
    for (size_t place = 0; place < limit;) {
        std::optional<Occurrence> occurrence;
        if (first(text[place]) || (m_ignoreCase && first(folded[place])))
            occurrence = at(text, folded, place, accept, starts);
        if (occurrence) {
            place = occurrence->end;
            found.push_back(*occurrence);
        } else {
            ++place;
        }
    }
}

std::optional<SpellingMatcher::Occurrence>
SpellingMatcher::at(const std::vector<char32_t>& text, const std::vector<char32_t>& folded,
                    size_t place, const std::function<bool(size_t, size_t)>& accept,
                    const std::vector<std::vector<char>>& starts) const
{
    const auto matches = [&](const std::vector<char32_t>& in, const std::vector<char32_t>& find) {
        return place + find.size() <= in.size() &&
               std::equal(find.begin(), find.end(), in.begin() + ptrdiff_t(place));
    };
    for (const bool ignoringCase : {false, true}) {
        if (ignoringCase && !m_ignoreCase)
            break;
        for (size_t spelling = 0; spelling < m_forms.size(); ++spelling) {
            const Form& form = m_forms[spelling];
            const bool found = !starts.empty()
                                   ? starts[2 * spelling + size_t(ignoringCase)][place] != 0
                               : ignoringCase ? matches(folded, form.foldedFind)
                                              : matches(text, form.find);
            const size_t end = place + form.find.size();
            if (!found || !accept(place, end))
                continue;
            const CaseForm caseForm =
                m_keepCase ? caseFormOf(text.data() + place, form.find.size()) : CaseForm::AsTyped;
            return Occurrence{place, end, spelling, caseForm};
        }
    }
    return std::nullopt;
}
