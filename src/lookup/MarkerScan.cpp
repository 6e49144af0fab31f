/*
 * Case-insensitive marker search and cutting on string views, with 0-based positions and -1 for
 * none. find and findLast handle ASCII markers themselves and pass any marker with a character
 * beyond ASCII to Qt's case-insensitive indexOf or lastIndexOf. For an ASCII marker, find screens
 * candidate starts by the marker's first and last characters, eight or sixteen at a time on x86-64
 * GCC-compatible builds. It then confirms each candidate with a full folded compare, and a scalar
 * loop checks the starts left after the last whole block. findSection and cutBetween build on find
 * to cut the text between a begin and an end marker.
 */
#include "lookup/MarkerScan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define VT_MARKER_SIMD 1
#include <immintrin.h>
#else
#define VT_MARKER_SIMD 0
#endif

namespace MarkerScan {

namespace {

inline char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}
inline bool isAsciiLetter(char16_t c) {
    const char16_t folded = foldAscii(c);
    return folded >= u'a' && folded <= u'z';
}

// KELVIN SIGN and LONG S are the only characters beyond ASCII whose case folding is an ASCII
// letter ("k" and "s"): a case-insensitive search for an ASCII marker must find them too.
constexpr char16_t kKelvinSign = 0x212A;
constexpr char16_t kLongS = 0x017F;

// Folds a text character for comparison with a folded ASCII marker character: ASCII capitals
// become lowercase, and the two characters beyond ASCII become 'k' and 's'. Any other character
// beyond ASCII stays as it is, so it can never equal a marker character.
inline char16_t foldText(char16_t c) {
    if (c < 0x80)
        return foldAscii(c);
    if (c == kKelvinSign)
        return u'k';
    if (c == kLongS)
        return u's';
    return c;
}

// The character beyond ASCII that folds onto this ASCII marker character, or the folded character
// itself when none does.
inline char16_t partnerBeyondAscii(char16_t c) {
    const char16_t folded = foldAscii(c);
    return folded == u'k' ? kKelvinSign : folded == u's' ? kLongS : folded;
}

// For an ASCII marker.
inline bool matchesAt(const char16_t* at, QStringView marker) {
    // The caller ensures that marker.size() characters can be read from `at`. Marker characters
    // are folded with foldAscii only, since the marker holds nothing beyond ASCII.
    const char16_t* m = marker.utf16();
    for (qsizetype i = 0; i < marker.size(); ++i)
        if (foldText(at[i]) != foldAscii(m[i]))
            return false;
    return true;
}

#if VT_MARKER_SIMD
// What a vector scan compares: the first and last characters of the marker, each with its fold bit.
struct Probe {
    const char16_t* data;
    QStringView marker;
    // first and last already have the fold bit or-ed in. Each partner is the Kelvin sign or long s
    // for k and s; otherwise it is the folded character, which adds no match that first or last
    // would not give.
    char16_t first, last, firstFold, lastFold, firstPartner, lastPartner;
};

// Each scan checks whole blocks of candidate starts up to `lastStart` and leaves the rest (fewer
// than one block) in `at` for the scalar loop. Returns the match, or -1.
qsizetype scanSse2(const Probe& probe, qsizetype& at, qsizetype lastStart) {
    const __m128i firstChars = _mm_set1_epi16(static_cast<short>(probe.first));
    const __m128i lastChars = _mm_set1_epi16(static_cast<short>(probe.last));
    const __m128i firstFolds = _mm_set1_epi16(static_cast<short>(probe.firstFold));
    const __m128i lastFolds = _mm_set1_epi16(static_cast<short>(probe.lastFold));
    const __m128i firstPartners = _mm_set1_epi16(static_cast<short>(probe.firstPartner));
    const __m128i lastPartners = _mm_set1_epi16(static_cast<short>(probe.lastPartner));
    const qsizetype tailOffset = probe.marker.size() - 1;
    // Runs only while all eight starts at..at+7 are at most lastStart, so the tail load ends at
    // at+7+tailOffset, which is at most textSize-1. Example: with lastStart 17, blocks start at 0
    // and 8, and `at` is left at 16.
    for (; at + 8 <= lastStart + 1; at += 8) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.data + at));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(probe.data + at + tailOffset));
        const __m128i both =
            _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(heads, firstFolds), firstChars),
                                       _mm_cmpeq_epi16(heads, firstPartners)),
                          _mm_or_si128(_mm_cmpeq_epi16(_mm_or_si128(tails, lastFolds), lastChars),
                                       _mm_cmpeq_epi16(tails, lastPartners)));
        // The movemask gives two bits per 16-bit lane, both set on a candidate, so the lowest set
        // bit is even and bit / 2 is the lane. Lanes are tried from the lowest, so the earliest
        // match in the block wins.
        unsigned candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
        while (candidates != 0) {
            const int bit = __builtin_ctz(candidates);
            if (matchesAt(probe.data + at + bit / 2, probe.marker))
                return at + bit / 2;
            // Clears both bits of the rejected lane.
            candidates &= ~(3u << bit);
        }
    }
    return -1;
}

__attribute__((target("avx2"))) qsizetype scanAvx2(const Probe& probe, qsizetype& at, qsizetype lastStart) {
    const __m256i firstChars = _mm256_set1_epi16(static_cast<short>(probe.first));
    const __m256i lastChars = _mm256_set1_epi16(static_cast<short>(probe.last));
    const __m256i firstFolds = _mm256_set1_epi16(static_cast<short>(probe.firstFold));
    const __m256i lastFolds = _mm256_set1_epi16(static_cast<short>(probe.lastFold));
    const __m256i firstPartners = _mm256_set1_epi16(static_cast<short>(probe.firstPartner));
    const __m256i lastPartners = _mm256_set1_epi16(static_cast<short>(probe.lastPartner));
    const qsizetype tailOffset = probe.marker.size() - 1;
    // Same screen with sixteen starts per step; fewer than sixteen starts are left to the
    // eight-wide scan that follows.
    for (; at + 16 <= lastStart + 1; at += 16) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + at));
        const __m256i tails =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(probe.data + at + tailOffset));
        const __m256i both = _mm256_and_si256(
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_or_si256(heads, firstFolds), firstChars),
                            _mm256_cmpeq_epi16(heads, firstPartners)),
            _mm256_or_si256(_mm256_cmpeq_epi16(_mm256_or_si256(tails, lastFolds), lastChars),
                            _mm256_cmpeq_epi16(tails, lastPartners)));
        unsigned candidates = static_cast<unsigned>(_mm256_movemask_epi8(both));
        while (candidates != 0) {
            const int bit = __builtin_ctz(candidates);
            if (matchesAt(probe.data + at + bit / 2, probe.marker))
                return at + bit / 2;
            candidates &= ~(3u << bit);
        }
    }
    return scanSse2(probe, at, lastStart);
}

bool hasAvx2() {
    // Probed once; the static keeps the answer for later calls.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

} // namespace

qsizetype find(QStringView text, QStringView marker, qsizetype from) {
    if (from < 0)
        from = 0;
    const qsizetype textSize = text.size();
    const qsizetype markerSize = marker.size();
    // An empty marker matches at `from` itself, including from == textSize.
    if (markerSize == 0)
        return from <= textSize ? from : -1;
    // Also covers a marker longer than the text, where textSize - markerSize is negative.
    if (from > textSize - markerSize)
        return -1;
    const char16_t* markerData = marker.utf16();
    for (qsizetype i = 0; i < markerSize; ++i)
        if (markerData[i] >= 0x80) // folding beyond ASCII is Qt's business
            return text.indexOf(marker, from, Qt::CaseInsensitive);

    // Candidates are positions whose first and last characters match the marker's; for an ASCII
    // letter c, (x | 0x20) == (c | 0x20) holds exactly for its two cases.
    const char16_t* data = text.utf16();
    const qsizetype lastStart = textSize - markerSize;
    // The bit is or-ed in only for letters: for '-' (0x2D) it would also accept 0x0D, since 0x0D |
    // 0x20 is 0x2D.
    const char16_t firstFold = isAsciiLetter(markerData[0]) ? 0x20 : 0;
    const char16_t lastFold = isAsciiLetter(markerData[markerSize - 1]) ? 0x20 : 0;
    const char16_t first = markerData[0] | firstFold;
    const char16_t last = markerData[markerSize - 1] | lastFold;
    // For 'K' or 'k' this is the Kelvin sign, and for 'S' or 's' the long s.
    const char16_t firstPartner = partnerBeyondAscii(markerData[0]);
    const char16_t lastPartner = partnerBeyondAscii(markerData[markerSize - 1]);
    qsizetype at = from;
#if VT_MARKER_SIMD
    const Probe probe{data, marker, first, last, firstFold, lastFold, firstPartner, lastPartner};
    // The vector scans move `at` past the blocks they checked, so after a -1 the scalar loop
    // covers only the starts that remain up to lastStart.
    const qsizetype found = hasAvx2() ? scanAvx2(probe, at, lastStart) : scanSse2(probe, at, lastStart);
    if (found >= 0)
        return found;
#endif
    // Same first-and-last screen as the vector lanes, one start at a time; without SIMD this
    // covers every start from `from` on.
    for (; at <= lastStart; ++at)
        if (((data[at] | firstFold) == first || data[at] == firstPartner) &&
            ((data[at + markerSize - 1] | lastFold) == last || data[at + markerSize - 1] == lastPartner) &&
            matchesAt(data + at, marker))
            return at;
    return -1;
}

qsizetype findLast(QStringView text, QStringView marker) {
    const qsizetype lastStart = text.size() - marker.size();
    // A text shorter than the marker finds nothing, and so does an empty text, even with an empty
    // marker.
    if (text.isEmpty() || lastStart < 0)
        return -1;
    // An empty marker is found one past the last character.
    if (marker.isEmpty())
        return text.size();
    const char16_t* markerData = marker.utf16();
    for (qsizetype i = 0; i < marker.size(); ++i)
        if (markerData[i] >= 0x80)
            return text.lastIndexOf(marker, lastStart, Qt::CaseInsensitive);
    const char16_t* data = text.utf16();
    const char16_t first = foldAscii(markerData[0]);
    // Scans down from lastStart, so the first confirmed start is the last occurrence.
    for (qsizetype at = lastStart; at >= 0; --at)
        if (foldAscii(data[at]) == first && matchesAt(data + at, marker))
            return at;
    return -1;
}

QStringView trimLeadingSpaces(QStringView text) {
    qsizetype start = 0;
    // Only U+0020 is removed; tabs and line breaks stay.
    while (start < text.size() && text[start] == u' ')
        ++start;
    return text.sliced(start);
}

QStringView trimSpaces(QStringView text) {
    text = trimLeadingSpaces(text);
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.first(end);
}

// Without the begin marker, the text before the end marker comes back untrimmed and `text` is left
// starting at the end marker. With neither marker, the whole text comes back and `text` is
// unchanged. An empty text yields an empty view.
QStringView findSection(QStringView& text, QStringView begin, QStringView end, bool* endFound) {
    if (endFound)
        *endFound = false;
    if (text.isEmpty())
        return {};
    const qsizetype beginAt = find(text, begin);
    if (beginAt >= 0) {
        const qsizetype endAt = find(text, end, beginAt + begin.size());
        // With an empty begin marker, the end can be found at beginAt itself, which fails this
        // test and takes the no-end path below.
        if (endAt > beginAt) {
            if (endFound)
                *endFound = true;
            // Example: in "xx<b> A </b>yy" with "<b>" and "</b>", beginAt 2 and endAt 8 give "<b>
            // A ", trimmed to "<b> A", and `text` becomes "yy".
            const QStringView section = trimSpaces(text.sliced(beginAt, endAt - beginAt));
            text = text.sliced(endAt + end.size());
            return section;
        }
        const QStringView section = trimSpaces(text.sliced(beginAt));
        text = section;
        return section;
    }
    const qsizetype endAt = find(text, end);
    if (endAt >= 0) {
        const QStringView before = text.first(endAt);
        text = text.sliced(endAt);
        return before;
    }
    return text;
}

QStringView cutBetween(QStringView text, QStringView begin, QStringView end) {
    const qsizetype beginAt = find(text, begin);
    if (beginAt < 0) {
        const qsizetype endAt = find(text, end);
        return endAt >= 0 ? text.first(endAt) : text;
    }
    // The end is looked for only after the begin marker, so an earlier end marker is skipped.
    // Example: "a]x[b]c" with "[" and "]" gives "b".
    const qsizetype start = beginAt + begin.size();
    const qsizetype endAt = find(text, end, start);
    return endAt >= 0 ? text.sliced(start, endAt - start) : text.sliced(start);
}

} // namespace MarkerScan
