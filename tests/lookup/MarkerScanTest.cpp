#include "lookup/MarkerScan.h"

#include <QRandomGenerator>
#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The plain search the vectorised one must agree with: every start tried, characters compared by
// their simple case folding.
qsizetype referenceFind(QStringView text, QStringView marker, qsizetype from) {
    for (qsizetype at = from; at + marker.size() <= text.size(); ++at) {
        bool same = true;
        for (qsizetype i = 0; i < marker.size() && same; ++i)
            same = QChar::toCaseFolded(text[at + i].unicode()) == QChar::toCaseFolded(marker[i].unicode());
        if (same)
            return at;
    }
    return -1;
}

// Text placed right before an inaccessible page, so that any read past its end faults.
class GuardedText {
public:
    GuardedText() {
        m_pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_map = mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_map != MAP_FAILED)
            mprotect(static_cast<char*>(m_map) + m_pageSize, m_pageSize, PROT_NONE);
    }
    ~GuardedText() {
        if (m_map != MAP_FAILED)
            munmap(m_map, 2 * m_pageSize);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    bool ready() const { return m_map != MAP_FAILED; }
    qsizetype capacity() const { return static_cast<qsizetype>(m_pageSize / sizeof(char16_t)); }
    QStringView place(const QString& text) {
        char16_t* end = reinterpret_cast<char16_t*>(static_cast<char*>(m_map) + m_pageSize);
        char16_t* start = end - text.size();
        std::memcpy(start, text.utf16(), static_cast<size_t>(text.size()) * sizeof(char16_t));
        return QStringView(start, text.size());
    }

private:
    size_t m_pageSize = 0;
    void* m_map = MAP_FAILED;
};

TEST(MarkerScanTest, FindAgreesWithAPlainSearchUpToTheLastCharacter) {
    GuardedText guarded;
    ASSERT_TRUE(guarded.ready());
    // ASCII letters with their non-ASCII case partners (KELVIN SIGN, LONG S), other letters beyond
    // ASCII, markup and blanks.
    const QString alphabet = QStringLiteral("aAkKsS<>/=\" \t\x00E9\x00C9\x00DF\x212A\x017F\x0130\x0131");
    QRandomGenerator random(20261214);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(static_cast<int>(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const QString text =
            randomText(random.bounded(static_cast<int>(std::min<qsizetype>(300, guarded.capacity()))));
        QString marker;
        if (!text.isEmpty() && random.bounded(2) == 0) {
            // A piece of the text in other letter cases, often at its very end.
            const qsizetype length =
                1 + random.bounded(static_cast<int>(std::min<qsizetype>(20, text.size())));
            const qsizetype start = random.bounded(2) == 0
                                        ? text.size() - length
                                        : random.bounded(static_cast<int>(text.size() - length + 1));
            marker = random.bounded(2) == 0 ? text.mid(start, length).toUpper()
                                            : text.mid(start, length).toLower();
        } else {
            marker = randomText(random.bounded(6));
        }
        const qsizetype from = random.bounded(static_cast<int>(text.size()) + 2);
        const QStringView view = guarded.place(text);
        ASSERT_EQ(MarkerScan::find(view, marker, from), referenceFind(view, marker, from))
            << text.toStdString() << " / " << marker.toStdString() << " @" << from;
    }
}

TEST(MarkerScanTest, AnEmptyMarkerIsFoundWhereTheSearchStarts) {
    EXPECT_EQ(MarkerScan::find(u"abc", u"", 1), 1);
    // One past the last character is where a search of the rest of the text starts.
    EXPECT_EQ(MarkerScan::find(u"abc", u"", 3), 3);
    EXPECT_EQ(MarkerScan::find(u"abc", u"", 4), -1);
    EXPECT_EQ(MarkerScan::find(u"", u"", 0), 0);
}

} // namespace
