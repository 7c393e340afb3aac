#include "matching/PatternMatcher.h"

#include "matching/CaseForms.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <QStringList>

namespace
{

// Steps one match may take before its file is given up (pcre2's own default is ten million):
// a pattern such as (a+)+b on a long run of a's would otherwise run for ever.
constexpr uint32_t MostMatchSteps = 10'000'000;
constexpr uint32_t MostMatchDepth = 1'000'000;

QString errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, 256);
    return length > 0 ? textOf(reinterpret_cast<const char32_t*>(buffer), size_t(length))
                      : QStringLiteral("error %1").arg(code);
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

// Compiles a set's pattern, or says why it cannot be.
Code compile(const FindReplaceSet& set, QString* problem)
{
    const std::u32string pattern = charactersOf(set.find);
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (set.ignoresCase())
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     options, &error, &offset, nullptr);
    if (!code && problem)
        *problem = QStringLiteral("%1 at character %2").arg(errorText(error)).arg(offset + 1);
    return Code(code);
}

struct ReplacePiece {
    QString literal;
    int group = -1;
    QString name; // a group named, until its number is known
};

// The replace text in pieces: literals, and the groups it puts in.
std::vector<ReplacePiece> piecesOf(const QString& replace, QString* problem)
{
    std::vector<ReplacePiece> pieces(1);
    const auto literal = [&](QChar c) {
        if (pieces.back().group >= 0 || !pieces.back().name.isEmpty())
            pieces.emplace_back();
        pieces.back().literal += c;
    };
    for (qsizetype i = 0; i < replace.size(); ++i) {
        const QChar c = replace[i];
        const QChar next = i + 1 < replace.size() ? replace[i + 1] : QChar();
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
            const qsizetype close = replace.indexOf(u'}', i + 2);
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

struct PatternMatcher::Compiled {
    Code code;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    bool jit = false;

    ~Compiled()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
    }
};

std::optional<QString> patternProblem(const FindReplaceSet& set)
{
    if (!set.regex)
        return std::nullopt;
    if (set.allSpellings)
        return QStringLiteral("a regular expression does not go with All Spellings");
    QString problem;
    const Code code = compile(set, &problem);
    if (!code)
        return problem;
    const std::vector<ReplacePiece> pieces = piecesOf(set.replace, &problem);
    if (!problem.isEmpty())
        return problem;
    uint32_t groups = 0;
    pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    for (const ReplacePiece& piece : pieces) {
        if (!piece.name.isEmpty()) {
            const std::u32string name = charactersOf(piece.name);
            if (pcre2_substring_number_from_name(code.get(),
                                                 reinterpret_cast<PCRE2_SPTR>(name.c_str())) < 0)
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
    m_compiled->code = compile(set, nullptr);
    if (!m_compiled->code)
        return;
    m_compiled->jit = pcre2_jit_compile(m_compiled->code.get(), PCRE2_JIT_COMPLETE) == 0;
    m_compiled->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(m_compiled->context, MostMatchSteps);
    pcre2_set_depth_limit(m_compiled->context, MostMatchDepth);
    for (ReplacePiece& piece : piecesOf(set.replace, nullptr)) {
        if (!piece.name.isEmpty()) {
            const std::u32string name = charactersOf(piece.name);
            piece.group = pcre2_substring_number_from_name(
                m_compiled->code.get(), reinterpret_cast<PCRE2_SPTR>(name.c_str()));
        }
        m_pieces.push_back({piece.literal, piece.group});
    }
}

PatternMatcher::~PatternMatcher() = default;

QStringList PatternMatcher::literalPieces() const
{
    QStringList literals;
    for (const Piece& piece : m_pieces)
        literals << piece.literal;
    return literals;
}

QString PatternMatcher::replacementOf(const std::vector<char32_t>& text, const size_t* groups,
                                      int groupCount) const
{
    QString out;
    for (const Piece& piece : m_pieces) {
        if (piece.group < 0) {
            out += piece.literal;
            continue;
        }
        if (piece.group >= groupCount || groups[2 * piece.group] == PCRE2_UNSET)
            continue; // a group that took no part
        const size_t begin = groups[2 * piece.group];
        out += textOf(text.data() + begin, groups[2 * piece.group + 1] - begin);
    }
    return out;
}

void PatternMatcher::matches(const std::vector<char32_t>& text,
                             const std::function<bool(size_t, size_t)>& accept,
                             std::vector<Match>& found) const
{
    found.clear();
    if (!m_compiled->code)
        return;
    // Checked once here, not by every match (which would read the whole text each time).
    for (const char32_t c : text) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            throw PatternCannotRead();
    }
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_compiled->code.get(), nullptr);
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    size_t at = 0;
    uint32_t options = 0;
    while (at <= text.size()) {
        const int result = pcre2_match(m_compiled->code.get(), subject, text.size(), at,
                                       options | PCRE2_NO_UTF_CHECK, data, m_compiled->context);
        if (result == PCRE2_ERROR_NOMATCH) {
            if (options == 0 || at >= text.size())
                break;
            // No other match where the empty one was: on a character.
            options = 0;
            ++at;
            continue;
        }
        if (result < 0) {
            pcre2_match_data_free(data);
            if (result == PCRE2_ERROR_MATCHLIMIT || result == PCRE2_ERROR_DEPTHLIMIT ||
                result == PCRE2_ERROR_JIT_STACKLIMIT || result == PCRE2_ERROR_HEAPLIMIT)
                throw PatternTooCostly();
            throw std::runtime_error("pattern match failed");
        }
        const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(data);
        const size_t begin = groups[0];
        const size_t end = groups[1];
        if (!accept(begin, end)) {
            options = 0;
            at = begin + 1;
            continue;
        }
        QString replacement = replacementOf(text, groups, result);
        if (m_keepCase)
            replacement = inCase(replacement, caseFormOf(text.data() + begin, end - begin));
        found.push_back({begin, end, std::move(replacement)});
        // After an empty match, the next may not be empty where it was (Perl's rule).
        at = end;
        options = begin == end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
    }
    pcre2_match_data_free(data);
}
