/*
 * Finds a set's occurrences in a text of code points, both its typed find text and the folded
 * spellings of its words, and tells how a found text was found and what replaces it. The
 * constructor builds one Form per text looked for: the typed text first, then one per spelling
 * key. It also records the forms' first characters. occurrences scans left to right, using those
 * first characters to skip places quickly and calling at to try each form there, with the exact
 * pass before the folded one. howFound and replacementFor rerun the same scan on one found text
 * and keep the result only when a single occurrence covers all of it.
 */
#include "matching/SpellingMatcher.h"

#include "matching/Borders.h"

#include <algorithm>

namespace
{

// The occurrence of the set that `text` is, whole; none when it is not one.
std::optional<SpellingShape> shapeOfWhole(const SpellingMatcher& matcher, const QString& found)
{
    const std::u32string characters = charactersOf(found);
    const std::vector<char32_t> text(characters.begin(), characters.end());
    std::vector<char32_t> folded;
    foldCase(text, folded);
    std::vector<SpellingMatcher::Occurrence> occurrences;
    // Every place is accepted, so whole-word rules play no part: the found text is judged on its
    // own.
    matcher.occurrences(
        text, folded, [](size_t, size_t) { return true; }, occurrences);
    // For a find text user_id, the text "user_ids" gives an occurrence [0, 7) that ends before 8,
    // so it is not the set's whole occurrence and nothing is told.
    if (occurrences.empty() || occurrences.front().begin != 0 ||
        occurrences.front().end != text.size())
        return std::nullopt;
    return occurrences.front().shape;
}

} // namespace

QString howFound(const FindReplaceSet& set, const QString& found)
{
    // A pattern's matches are its own, told by the set alone.
    if (!findsMoreThanItsText(set) || set.regex)
        return {};
    const SpellingMatcher matcher(set);
    const std::optional<SpellingShape> shape = shapeOfWhole(matcher, found);
    return shape ? matcher.spellings().describe(*shape) : QString();
}

std::optional<QString> replacementFor(const SpellingMatcher& matcher, const QString& found)
{
    const std::optional<SpellingShape> shape = shapeOfWhole(matcher, found);
    if (!shape)
        return std::nullopt;
    return matcher.spellings().replacementOf(*shape);
}

SpellingMatcher::SpellingMatcher(const FindReplaceSet& set)
    : m_spellings(set), m_ignoreCase(set.ignoresCase())
{
    // A pattern gets no forms and no first characters, and m_readsFolded is false, so occurrences
    // finds nothing for it.
    if (set.regex) {
        m_pattern = std::make_unique<PatternMatcher>(set);
        m_readsFolded = false;
        return;
    }
    const std::u32string& typed = m_spellings.typed();
    if (!typed.empty()) {
        Form form;
        form.find.assign(typed.begin(), typed.end());
        foldCase(form.find, form.folded);
        // The folded first character is recorded only with ignore case, because only then is the
        // typed form read folded.
        m_firstExact.push_back(form.find.front());
        if (m_ignoreCase)
            m_firstFolded.push_back(form.folded.front());
        m_forms.push_back(std::move(form));
    }
    for (const SetSpellings::Key& key : m_spellings.keys()) {
        Form form;
        form.folded.assign(key.folded.begin(), key.folded.end());
        // A null key marks the typed form; this pointer points into m_spellings' keys.
        form.key = &key;
        m_firstFolded.push_back(form.folded.front());
        m_forms.push_back(std::move(form));
    }
    m_readsFolded = m_ignoreCase || !m_spellings.keys().empty();
    // Folded lengths decide whether occurrences marks starts ahead of time, for forms longer than
    // LongFind.
    for (const Form& form : m_forms)
        m_longestFind = std::max(m_longestFind, form.folded.size());
}

std::vector<SpellingMatcher::Searched> SpellingMatcher::searchedTexts() const
{
    std::vector<Searched> texts;
    for (const Form& form : m_forms) {
        // With ignore case a spelling key is searched in any case and has no alternatives; without
        // ignore case it carries its alternatives.
        if (form.key && m_ignoreCase)
            texts.push_back({form.key->folded, true, {}});
        else if (form.key)
            texts.push_back({form.key->folded, false, m_spellings.alternativesOf(*form.key)});
        else
            texts.push_back({std::u32string(form.find.begin(), form.find.end()), m_ignoreCase, {}});
    }
    return texts;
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
        // Starts only grow with i, so the first one at or past limit ends the scan. For example,
        // the find text "abab" in "xababab" marks places 1 and 3.
        if (matched == find.size()) {
            const size_t start = i + 1 - find.size();
            if (start >= limit)
                return;
            starts[start] = 1;
        }
    }
}

bool contains(const std::vector<char32_t>& characters, char32_t c)
{
    return std::find(characters.begin(), characters.end(), c) != characters.end();
}

} // namespace

void SpellingMatcher::occurrences(const std::vector<char32_t>& text,
                                  const std::vector<char32_t>& folded,
                                  const std::function<bool(size_t, size_t)>& accept,
                                  std::vector<Occurrence>& found, size_t beginsBefore) const
{
    found.clear();
    // beginsBefore limits only where an occurrence may begin; its end may still lie past limit.
    const size_t limit = std::min(text.size(), beginsBefore);
    // By form, exact and then folded: where each begins, for long find texts.
    std::vector<std::vector<char>> starts;
    if (m_longestFind > LongFind) {
        starts.resize(2 * m_forms.size());
        for (size_t f = 0; f < m_forms.size(); ++f) {
            const Form& form = m_forms[f];
            if (form.key) {
                markStarts(folded, form.folded, limit, starts[2 * f]);
                // Spelling keys are read folded in both passes, so their exact slot and their
                // folded slot hold the same marks.
                starts[2 * f + 1] = starts[2 * f];
                continue;
            }
            markStarts(text, form.find, limit, starts[2 * f]);
            if (m_ignoreCase)
                markStarts(folded, form.folded, limit, starts[2 * f + 1]);
        }
    }
    for (size_t place = 0; place < limit;) {
        std::optional<Occurrence> occurrence;
        if (contains(m_firstExact, text[place]) ||
            (m_readsFolded && contains(m_firstFolded, folded[place])))
            occurrence = at(text, folded, place, accept, starts);
        if (occurrence) {
            // Going on from the occurrence's end keeps occurrences apart, so they never overlap.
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
    // The exact pass runs first, so at one place a text found as typed beats a case-insensitive
    // match. Within a pass, the typed form is tried before the spellings.
    for (const bool ignoringCase : {false, true}) {
        if (ignoringCase && !m_ignoreCase)
            break;
        for (size_t f = 0; f < m_forms.size(); ++f) {
            const Form& form = m_forms[f];
            const bool byFolding = ignoringCase || form.key;
            const bool found = !starts.empty() ? starts[2 * f + size_t(ignoringCase)][place] != 0
                               : byFolding     ? matches(folded, form.folded)
                                               : matches(text, form.find);
            if (!found)
                continue;
            // The end is measured on the folded form, which needs text and folded to match index
            // for index, as occurrences assumes when it reads folded[place].
            const size_t end = place + form.folded.size();
            const char32_t* characters = text.data() + place;
            std::optional<SpellingShape> shape;
            // When the typed form is found exactly, it has the typed shape. Otherwise the shape is
            // read from the characters: by words for a key in the exact pass, by folding in all
            // other cases.
            if (!form.key)
                shape = ignoringCase ? m_spellings.foldedShape(characters, form.folded.size())
                                     : SetSpellings::typedShape();
            else if (!ignoringCase)
                shape = m_spellings.wordsShape(characters, *form.key);
            else
                shape = m_spellings.foldedShape(characters, *form.key);
            // When a form gives no shape or accept refuses it, the later forms still get to try
            // the same place.
            if (shape && accept(place, end))
                return Occurrence{place, end, *shape};
        }
    }
    // Returning nothing here makes occurrences move on by one character.
    return std::nullopt;
}
