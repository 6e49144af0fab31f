/*
 * Keeps items in insertion order in a vector of value/key entries, reached by 1-based position or
 * by a case-insensitive text key. Key lookup scans the entries while the collection is small. Past
 * a size threshold it uses a hash from case-folded keys to positions, which the first lookup
 * builds and any change that shifts positions drops. An append keeps a built hash current by
 * adding one entry. Errors are thrown as VbError; the iterators hand out values only, while
 * entries() and KeyAt expose the keys too.
 */
#pragma once

#include "platform/vb/VbError.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace vb {

// Ordered, 1-based list with an optional text key per item; keys compare without regard to case.
// Adding under a key already present throws 457; a missing key or index throws 5 or 9.
template <typename T> class Collection {
public:
    // An item and its key as stored; the key keeps the case it was added with.
    struct Entry {
        T value;
        QString key; // empty when the item has no key
    };

    int Count() const { return static_cast<int>(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }

    // Appends. An empty key never collides, so any number of unkeyed items may be added.
    void Add(const T& value, const QString& key = QString()) { insertAt(m_items.size(), value, key); }

    // Inserts before the 1-based position `before`.
    void AddBefore(const T& value, int before, const QString& key = QString()) {
        // A `before` equal to Count() inserts ahead of the last item; to append, use Add or
        // AddAfter(Count()).
        if (before < 1 || before > Count())
            throw VbError(ErrInvalidCall);
        insertAt(static_cast<size_t>(before - 1), value, key);
    }

    // Inserts after the 1-based position `after`.
    void AddAfter(const T& value, int after, const QString& key = QString()) {
        if (after < 1 || after > Count())
            throw VbError(ErrInvalidCall);
        // AddAfter(v, 3) stores v at 0-based index 3, which is 1-based position 4.
        insertAt(static_cast<size_t>(after), value, key);
    }

    T& Item(int index) {
        checkIndex(index);
        return m_items[static_cast<size_t>(index - 1)].value;
    }
    const T& Item(int index) const {
        checkIndex(index);
        return m_items[static_cast<size_t>(index - 1)].value;
    }
    // An unknown or empty key throws ErrInvalidCall.
    T& Item(const QString& key) { return m_items[indexOfKeyOrThrow(key)].value; }
    const T& Item(const QString& key) const { return m_items[indexOfKeyOrThrow(key)].value; }

    T& operator[](int index) { return Item(index); }
    const T& operator[](int index) const { return Item(index); }

    bool Contains(const QString& key) const { return findKey(key) >= 0; }

    // 1-based position of the key, 0 when absent.
    int IndexOf(const QString& key) const { return static_cast<int>(findKey(key) + 1); }

    // Returns a copy of the value, so changes to it do not reach the collection.
    std::optional<T> Find(const QString& key) const {
        int index = IndexOf(key);
        if (index == 0)
            return std::nullopt;
        return m_items[static_cast<size_t>(index - 1)].value;
    }

    const QString& KeyAt(int index) const {
        checkIndex(index);
        return m_items[static_cast<size_t>(index - 1)].key;
    }

    void Remove(int index) {
        checkIndex(index);
        // Erasing shifts every later position, so the hash is dropped and rebuilt at the next
        // lookup on a large collection.
        m_items.erase(m_items.begin() + (index - 1));
        reindex();
    }
    void Remove(const QString& key) {
        m_items.erase(m_items.begin() + static_cast<long>(indexOfKeyOrThrow(key)));
        reindex();
    }

    void Clear() {
        m_items.clear();
        invalidateIndex();
    }

    // Range-for over the values, in order.
    class iterator {
    public:
        using base = typename std::vector<Entry>::iterator;
        explicit iterator(base it) : m_it(it) {}
        // Dereferences to the value only; keys are reached through entries() or KeyAt.
        T& operator*() const { return m_it->value; }
        T* operator->() const { return &m_it->value; }
        iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_it != other.m_it; }
        bool operator==(const iterator& other) const { return m_it == other.m_it; }

    private:
        base m_it;
    };
    class const_iterator {
    public:
        using base = typename std::vector<Entry>::const_iterator;
        explicit const_iterator(base it) : m_it(it) {}
        const T& operator*() const { return m_it->value; }
        const T* operator->() const { return &m_it->value; }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator!=(const const_iterator& other) const { return m_it != other.m_it; }
        bool operator==(const const_iterator& other) const { return m_it == other.m_it; }

    private:
        base m_it;
    };
    iterator begin() { return iterator(m_items.begin()); }
    iterator end() { return iterator(m_items.end()); }
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

    const std::vector<Entry>& entries() const { return m_items; }

private:
    // Small collections (most ranking and result lists) are searched directly; a hash of folded
    // keys is built only once a collection grows past this size.
    static constexpr size_t kIndexThreshold = 16;

    static QString fold(const QString& key) { return key.toCaseFolded(); }

    void checkIndex(int index) const {
        if (index < 1 || index > Count())
            throw VbError(ErrInvalidCall);
    }

    // 0-based position of the key, -1 when absent.
    qsizetype findKey(const QString& key) const {
        // The empty key stands for no key, so unkeyed items are never found by key.
        if (key.isEmpty())
            return -1;
        // Up to 16 items are scanned in order, skipping unkeyed entries.
        if (m_items.size() <= kIndexThreshold) {
            // Qt's case-insensitive compare folds like toCaseFolded(), without allocating.
            for (size_t i = 0; i < m_items.size(); ++i)
                if (!m_items[i].key.isEmpty() && m_items[i].key.compare(key, Qt::CaseInsensitive) == 0)
                    return static_cast<qsizetype>(i);
            return -1;
        }
        ensureIndex();
        auto it = m_index.constFind(fold(key));
        return it == m_index.constEnd() ? -1 : static_cast<qsizetype>(*it);
    }

    size_t indexOfKeyOrThrow(const QString& key) const {
        const qsizetype position = findKey(key);
        if (position < 0)
            throw VbError(ErrInvalidCall);
        return static_cast<size_t>(position);
    }

    void insertAt(size_t position, const T& value, const QString& key) {
        // Duplicates are checked before inserting, so a failed add leaves the collection
        // unchanged.
        if (findKey(key) >= 0)
            throw VbError(ErrDuplicateKey);
        m_items.insert(m_items.begin() + static_cast<long>(position), Entry{value, key});
        // Only an append keeps every stored position valid, and only a hash already built is
        // extended. An insert in the middle shifts later items and drops the hash, which the next
        // lookup on a large collection rebuilds.
        if (m_indexValid && position + 1 == m_items.size()) {
            if (!key.isEmpty())
                m_index.insert(fold(key), position);
        } else {
            invalidateIndex();
        }
    }

    void reindex() { invalidateIndex(); }

    void invalidateIndex() {
        m_indexValid = false;
        m_index.clear();
    }

    void ensureIndex() const {
        if (m_indexValid)
            return;
        // Rebuilt from scratch from the current positions; the mutable fields let const lookups
        // build it.
        m_index.clear();
        m_index.reserve(static_cast<qsizetype>(m_items.size()));
        for (size_t i = 0; i < m_items.size(); ++i)
            if (!m_items[i].key.isEmpty())
                m_index.insert(fold(m_items[i].key), i);
        m_indexValid = true;
    }

    std::vector<Entry> m_items;
    // Case-folded key to 0-based position; meaningful only while m_indexValid is true.
    mutable QHash<QString, size_t> m_index;
    mutable bool m_indexValid = false;
};

} // namespace vb
