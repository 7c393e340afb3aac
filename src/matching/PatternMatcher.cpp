/*
 * Finds every match of a regular-expression find text in a text's own units and builds each
 * match's replacement. matchesIn picks the code unit width from the encoding: UTF-8 bytes go to
 * the 8-bit library as they are, Windows-1252 bytes become one UTF-16 unit each, and byte-swapped
 * UTF-16 is turned into native order first. matchUnits takes the Search of that width from the
 * shared Compiled, which compiles it once on first use under a once flag, and matchAll loops over
 * pcre2 matches under Perl's empty-match rule. The Pcre<Width> traits hide which of the suffixed
 * PCRE2 functions each width calls, and piecesOf splits the replace text into literals and groups
 * for patternProblem, the constructor and the constant-replacement helpers.
 */
#include "matching/PatternMatcher.h"

#include "matching/CaseForms.h"

// With width 0, pcre2.h declares only the suffixed names (pcre2_match_8, pcre2_match_16, ...), so
// both widths can be called from this one file.
#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <mutex>

namespace
{

// Steps one match may take before its file is given up (pcre2's own default is ten million):
// a pattern such as (a+)+b on a long run of a's would otherwise run for ever.
constexpr uint32_t MostMatchSteps = 10'000'000;
// The depth of backtracking one match may reach; passing it fails the match like passing the
// steps, and matchAll throws PatternTooCostly for either.
constexpr uint32_t MostMatchDepth = 1'000'000;

// pcre2_get_error_message gives a negative result for an unknown code or a message too long for
// the buffer; the bare number is shown then.
QString errorText(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message_16(code, buffer, 256);
    return length > 0 ? QString(reinterpret_cast<const QChar*>(buffer), length)
                      : QStringLiteral("error %1").arg(code);
}

// The PCRE2 library of one code unit width: 8 for UTF-8, 16 for UTF-16, and for Windows-1252
// decoded into UTF-16 unit for byte.
template <int Width> struct Pcre;

template <> struct Pcre<8> {
    using Code = pcre2_code_8;
    using Context = pcre2_match_context_8;
    using Data = pcre2_match_data_8;
    using Unit = PCRE2_UCHAR8;
    static Code* compile(const QString& pattern, uint32_t options, int* error, size_t* offset)
    {
        const QByteArray bytes = pattern.toUtf8();
        return pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(bytes.constData()),
                               size_t(bytes.size()), options, error, offset, nullptr);
    }
    static void free(Code* code) { pcre2_code_free_8(code); }
    static int jit(Code* code) { return pcre2_jit_compile_8(code, PCRE2_JIT_COMPLETE); }
    static Context* context() { return pcre2_match_context_create_8(nullptr); }
    static void freeContext(Context* context) { pcre2_match_context_free_8(context); }
    static void limit(Context* context)
    {
        pcre2_set_match_limit_8(context, MostMatchSteps);
        pcre2_set_depth_limit_8(context, MostMatchDepth);
    }
    static Data* data(Code* code) { return pcre2_match_data_create_from_pattern_8(code, nullptr); }
    static void freeData(Data* data) { pcre2_match_data_free_8(data); }
    static int match(Code* code, const Unit* subject, size_t length, size_t at, uint32_t options,
                     Data* data, Context* context)
    {
        return pcre2_match_8(code, subject, length, at, options, data, context);
    }
    static PCRE2_SIZE* groups(Data* data) { return pcre2_get_ovector_pointer_8(data); }
    static int number(Code* code, const QString& name)
    {
        const QByteArray bytes = name.toUtf8();
        return pcre2_substring_number_from_name_8(code,
                                                  reinterpret_cast<PCRE2_SPTR8>(bytes.constData()));
    }
    // A byte-order mark at the start of a group is a character like any: kept.
    static QString text(const Unit* units, size_t count)
    {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(reinterpret_cast<const char*>(units), qsizetype(count)));
    }
    // Where the character after the one at `at` begins.
    static size_t next(const Unit* units, size_t length, size_t at)
    {
        ++at;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped; at 0 on "é" (C3 A9) the
        // next character begins at 2.
        while (at < length && (units[at] & 0xC0) == 0x80)
            ++at;
        return at;
    }
    static bool isUtfError(int result)
    {
        // The UTF-8 error codes are consecutive negative numbers, ERR1 the largest, so the range
        // test runs from ERR1 down to ERR21.
        return result <= PCRE2_ERROR_UTF8_ERR1 && result >= PCRE2_ERROR_UTF8_ERR21;
    }
};

template <> struct Pcre<16> {
    using Code = pcre2_code_16;
    using Context = pcre2_match_context_16;
    using Data = pcre2_match_data_16;
    using Unit = PCRE2_UCHAR16;
    static Code* compile(const QString& pattern, uint32_t options, int* error, size_t* offset)
    {
        return pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()),
                                size_t(pattern.size()), options, error, offset, nullptr);
    }
    static void free(Code* code) { pcre2_code_free_16(code); }
    static int jit(Code* code) { return pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE); }
    static Context* context() { return pcre2_match_context_create_16(nullptr); }
    static void freeContext(Context* context) { pcre2_match_context_free_16(context); }
    static void limit(Context* context)
    {
        pcre2_set_match_limit_16(context, MostMatchSteps);
        pcre2_set_depth_limit_16(context, MostMatchDepth);
    }
    static Data* data(Code* code) { return pcre2_match_data_create_from_pattern_16(code, nullptr); }
    static void freeData(Data* data) { pcre2_match_data_free_16(data); }
    static int match(Code* code, const Unit* subject, size_t length, size_t at, uint32_t options,
                     Data* data, Context* context)
    {
        return pcre2_match_16(code, subject, length, at, options, data, context);
    }
    static PCRE2_SIZE* groups(Data* data) { return pcre2_get_ovector_pointer_16(data); }
    static int number(Code* code, const QString& name)
    {
        return pcre2_substring_number_from_name_16(code,
                                                   reinterpret_cast<PCRE2_SPTR16>(name.utf16()));
    }
    static QString text(const Unit* units, size_t count)
    {
        return QString(reinterpret_cast<const QChar*>(units), qsizetype(count));
    }
    static size_t next(const Unit* units, size_t length, size_t at)
    {
        // A high surrogate with no low one after it, or at the very end, moves on by one unit
        // only.
        const bool pair = at + 1 < length && QChar::isHighSurrogate(units[at]) &&
                          QChar::isLowSurrogate(units[at + 1]);
        return at + (pair ? 2 : 1);
    }
    static bool isUtfError(int result)
    {
        return result <= PCRE2_ERROR_UTF16_ERR1 && result >= PCRE2_ERROR_UTF16_ERR3;
    }
};

// UTF reads pattern and subject as characters, and UCP makes \w, \d, \b and the POSIX classes
// follow Unicode properties rather than ASCII alone.
uint32_t optionsOf(const FindReplaceSet& set)
{
    return PCRE2_UTF | PCRE2_UCP | (set.ignoresCase() ? PCRE2_CASELESS : 0);
}

// A piece is a literal (group -1, no name), a numbered group, or a named group whose number the
// constructor looks up later.
struct ReplacePiece {
    QString literal;
    int group = -1;
    QString name; // a group named, until its number is known
};

// The replace text in pieces: literals, and the groups it puts in.
std::vector<ReplacePiece> piecesOf(const QString& replace, QString* problem)
{
    // Begins with one empty literal piece so that `literal` always has a last piece; it adds
    // nothing to a replacement.
    std::vector<ReplacePiece> pieces(1);
    // Appends to the last piece while it is a literal, else starts a new one: "a$1b" gives "a",
    // group 1, "b".
    const auto literal = [&](QChar c) {
        if (pieces.back().group >= 0 || !pieces.back().name.isEmpty())
            pieces.emplace_back();
        pieces.back().literal += c;
    };
    for (qsizetype i = 0; i < replace.size(); ++i) {
        const QChar c = replace[i];
        const QChar next = i + 1 < replace.size() ? replace[i + 1] : QChar();
        // Only these four escapes are read; any other backslash stays as a character, so "\x" puts
        // in both "\" and "x", and a backslash at the end stays too.
        if (c == u'\\' && (next == u'n' || next == u'r' || next == u't' || next == u'\\')) {
            literal(next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u't' ? u'\t' : u'\\');
            ++i;
        } else if (c == u'$' && next == u'$') {
            literal(u'$');
            ++i;
        } else if (c == u'$' && next.isDigit() && next.unicode() < 0x80) {
            int group = next.digitValue();
            ++i;
            if (i + 1 < replace.size() && replace[i + 1].isDigit() &&
                replace[i + 1].unicode() < 0x80)
                group = group * 10 + replace[++i].digitValue();
            pieces.push_back({{}, group, {}});
        } else if (c == u'$' && next == u'{') {
            // The name runs to the first "}" after "${": "${12}" is group 12, "${word}" a name.
            const qsizetype close = replace.indexOf(u'}', i + 2);
            // With `problem` null the result is simply no pieces; the constructor requires that
            // patternProblem found none, which rules this out.
            if (close < 0) {
                if (problem)
                    *problem = QStringLiteral("the replace text has \"${\" with no \"}\" at "
                                              "character %1")
                                   .arg(i + 1);
                return {};
            }
            const QString name = replace.mid(i + 2, close - i - 2);
            bool number = false;
            const int group = name.toInt(&number);
            pieces.push_back({{}, number ? group : -1, number ? QString() : name});
            i = close;
        } else {
            literal(c);
        }
    }
    return pieces;
}

} // namespace

// A compiled pattern of one width, with its JIT code and the limits of a match.
template <int Width> struct PatternMatcher::Search {
    using P = Pcre<Width>;
    typename P::Code* code = nullptr;
    typename P::Context* context = nullptr;

    explicit Search(const FindReplaceSet& set)
    {
        int error = 0;
        size_t offset = 0;
        code = P::compile(set.find, optionsOf(set), &error, &offset);
        if (!code)
            return;
        // The JIT result is not checked: without JIT code pcre2_match interprets the pattern and
        // gives the same matches.
        P::jit(code);
        context = P::context();
        P::limit(context);
    }
    ~Search()
    {
        if (context)
            P::freeContext(context);
        if (code)
            P::free(code);
    }
};

// Each width compiled when a text first needs it: a UTF-8 file never needs the 16-bit code.
struct PatternMatcher::Compiled {
    FindReplaceSet set;
    std::once_flag bytesMade, utf16Made;
    std::optional<Search<8>> bytes;
    std::optional<Search<16>> utf16;

    // The references stay valid as long as the PatternMatcher, since Compiled lives on the heap
    // and each optional is set once; call_once also keeps two threads from compiling the same
    // width twice.
    template <int Width> const Search<Width>& search()
    {
        if constexpr (Width == 8) {
            std::call_once(bytesMade, [&] { bytes.emplace(set); });
            return *bytes;
        } else {
            std::call_once(utf16Made, [&] { utf16.emplace(set); });
            return *utf16;
        }
    }
};

// The check compiles in 16-bit width, so the error offset is in UTF-16 units; a text that is not a
// regular expression has no problem here.
std::optional<QString> patternProblem(const FindReplaceSet& set)
{
    if (!set.regex)
        return std::nullopt;
    if (set.allSpellings)
        return QStringLiteral("a regular expression does not go with All Spellings");
    int error = 0;
    size_t offset = 0;
    pcre2_code_16* code = Pcre<16>::compile(set.find, optionsOf(set), &error, &offset);
    if (!code) {
        // The place in characters: a character beyond 16 bits is two units.
        const qsizetype character = set.find.left(qsizetype(offset)).toUcs4().size() + 1;
        return QStringLiteral("%1 at character %2").arg(errorText(error)).arg(character);
    }
    // Frees the compiled code on every return below.
    const std::unique_ptr<pcre2_code_16, void (*)(pcre2_code_16*)> owned(code, pcre2_code_free_16);
    QString problem;
    const std::vector<ReplacePiece> pieces = piecesOf(set.replace, &problem);
    if (!problem.isEmpty())
        return problem;
    // $0 is always there; groups run from 1 to this count, so with "(a)(b)" "$2" passes and "$3"
    // is refused. Named groups are checked against the pattern's name table instead.
    uint32_t groups = 0;
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    for (const ReplacePiece& piece : pieces) {
        if (!piece.name.isEmpty()) {
            if (Pcre<16>::number(code, piece.name) < 0)
                return QStringLiteral("the replace text names a group \"%1\" that the pattern "
                                      "does not have")
                    .arg(piece.name);
        } else if (piece.group > int(groups)) {
            return QStringLiteral("the replace text puts in group %1, and the pattern has %2")
                .arg(piece.group)
                .arg(groups);
        }
    }
    return std::nullopt;
}

PatternMatcher::PatternMatcher(const FindReplaceSet& set)
    : m_compiled(std::make_unique<Compiled>()), m_keepCase(set.keepCase)
{
    m_compiled->set = set;
    // Names are looked up in the 16-bit code, which compiles that width even for a UTF-8 text; the
    // numbers are the same in both widths. A name that is not found becomes -1, an empty literal.
    for (ReplacePiece& piece : piecesOf(set.replace, nullptr)) {
        if (!piece.name.isEmpty()) {
            const Search<16>& search = m_compiled->search<16>();
            piece.group = search.code ? Pcre<16>::number(search.code, piece.name) : -1;
        }
        m_pieces.push_back({piece.literal, piece.group});
    }
    // With no group and no kept case every match gets the same replacement, so matchUnits hands on
    // none and the caller uses constantReplacementOf.
    m_constant = !m_keepCase && std::all_of(m_pieces.begin(), m_pieces.end(),
                                            [](const Piece& piece) { return piece.group < 0; });
}

PatternMatcher::~PatternMatcher() = default;

// Includes the empty literals of the first piece and of group pieces: "a$1b" gives "a", "", "b".
QStringList replacementLiterals(const QString& replace)
{
    QStringList literals;
    for (const ReplacePiece& piece : piecesOf(replace, nullptr))
        literals << piece.literal;
    return literals;
}

// The same test as the constructor's m_constant, made before any name is resolved, so a named
// group counts as a group here.
std::optional<QString> constantReplacementOf(const FindReplaceSet& set)
{
    const std::vector<ReplacePiece> pieces = piecesOf(set.replace, nullptr);
    const bool anyGroup = std::any_of(pieces.begin(), pieces.end(), [](const ReplacePiece& piece) {
        return piece.group >= 0 || !piece.name.isEmpty();
    });
    if (set.keepCase || anyGroup)
        return std::nullopt;
    return replacementLiterals(set.replace).join(QString());
}

QString PatternMatcher::replacementOf(const std::function<std::optional<QString>(int)>& groupText,
                                      int groupCount, const QString& matched) const
{
    QString out;
    for (const Piece& piece : m_pieces) {
        // Group pieces carry no literal of their own, so only literal pieces add text here.
        if (piece.group < 0)
            out += piece.literal;
        else if (piece.group < groupCount)
            out += groupText(piece.group).value_or(QString()); // none: it took no part
    }
    // The case form of what matched goes over the whole replacement, its literals included.
    if (m_keepCase) {
        const std::u32string characters = charactersOf(matched);
        out = inCase(out, caseFormOf(characters.data(), characters.size()));
    }
    return out;
}

namespace
{

// Every match of a compiled pattern in `subject`, Perl's way (see PatternMatcher::matches).
template <int Width, typename Replacement>
void matchAll(const PatternMatcher::Search<Width>& search,
              const typename Pcre<Width>::Unit* subject, size_t length,
              const std::function<bool(size_t, size_t)>& accept, const Replacement& replacement,
              const PatternMatcher::Found& found)
{
    using P = Pcre<Width>;
    if (!search.code)
        return;
    typename P::Data* data = P::data(search.code);
    const std::unique_ptr<typename P::Data, void (*)(typename P::Data*)> owned(data, P::freeData);
    size_t at = 0;
    uint32_t options = 0;
    // The text is checked once, by the first match, not by every one (each would read it all).
    uint32_t checked = 0;
    // `at` may equal `length`, so an empty match at the very end is still found.
    while (at <= length) {
        const int result =
            P::match(search.code, subject, length, at, options | checked, data, search.context);
        // Later searches start inside the text already checked, so they skip the UTF check.
        checked = PCRE2_NO_UTF_CHECK;
        if (result == PCRE2_ERROR_NOMATCH) {
            // A miss with no options means no match from here to the end. A miss after an empty
            // match means none that is not empty there: for "x*" on "ab" the matches are empty at
            // 0, 1 and 2, as in Perl.
            if (options == 0 || at >= length)
                break;
            // No other match where the empty one was: on a character.
            options = 0;
            at = P::next(subject, length, at);
            continue;
        }
        if (result < 0) {
            if (P::isUtfError(result))
                throw PatternCannotRead();
            if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
                result == PCRE2_ERROR_JIT_STACKLIMIT || result == PCRE2_ERROR_HEAPLIMIT)
                throw PatternTooCostly();
            throw std::runtime_error("pattern match failed");
        }
        const PCRE2_SIZE* groups = P::groups(data);
        const size_t begin = groups[0];
        const size_t end = groups[1];
        // A refused match leaves no mark: the search starts again, without options, one character
        // after its start.
        if (!accept(begin, end)) {
            options = 0;
            at = P::next(subject, length, begin);
            continue;
        }
        // `result` is the count of groups set, passed on as `groupCount`.
        found({begin, end, replacement(groups, result)});
        // After an empty match, the next may not be empty where it was (Perl's rule).
        at = end;
        options = begin == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
}

} // namespace

template <int Width>
void PatternMatcher::matchUnits(const void* subjectUnits, size_t length,
                                const std::function<bool(size_t, size_t)>& accept,
                                const Found& found) const
{
    using P = Pcre<Width>;
    const auto* subject = static_cast<const typename P::Unit*>(subjectUnits);
    const Search<Width>& search = m_compiled->search<Width>();
    // For Windows-1252 the subject is the decoded UTF-16 copy, so group texts come out as
    // characters.
    const auto replacement = [&](const PCRE2_SIZE* groups, int count) {
        const auto groupText = [&](int group) -> std::optional<QString> {
            if (groups[2 * group] == PCRE2_UNSET)
                return std::nullopt;
            return P::text(subject + groups[2 * group], groups[2 * group + 1] - groups[2 * group]);
        };
        if (m_constant)
            return std::optional<QString>();
        return std::optional(
            replacementOf(groupText, count, m_keepCase ? *groupText(0) : QString()));
    };
    matchAll<Width>(search, subject, length, accept, replacement, found);
}

void PatternMatcher::matchesIn(const quint8* units, size_t count, Encoding encoding,
                               const std::function<bool(size_t, size_t)>& accept,
                               const Found& found) const
{
    if (encoding == Encoding::Utf8) {
        matchUnits<8>(units, count, accept, found);
        return;
    }
    // Windows-1252: a UTF-16 unit for each byte, so that the places are the bytes'.
    std::u16string decoded(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        decoded[i] = windows1252Character(units[i]);
    matchUnits<16>(decoded.data(), count, accept, found);
}

void PatternMatcher::matchesIn(const quint16* units, size_t count, Encoding encoding,
                               const std::function<bool(size_t, size_t)>& accept,
                               const Found& found) const
{
    if (encoding == Encoding::Utf16LE) {
        matchUnits<16>(units, count, accept, found);
        return;
    }
    // Every encoding of 16-bit units other than Utf16LE has its bytes swapped into native order;
    // the places, counted in units, do not change.
    std::u16string swapped(count, u'\0');
    for (size_t i = 0; i < count; ++i)
        swapped[i] = char16_t((units[i] >> 8) | (units[i] << 8));
    matchUnits<16>(swapped.data(), count, accept, found);
}
