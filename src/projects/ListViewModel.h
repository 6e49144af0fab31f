#pragma once

#include "platform/vb/Collection.h"

#include <QString>
#include <cstdint>
#include <memory>

// The model behind a report-style list view: items with a unique key (without regard to case),
// a text, a small-icon key and a text colour. Widgets show it; logic fills it without them.
class ListViewModel {
public:
    struct Item {
        QString Key;
        QString Text;
        QString SmallIcon;
        // Windows colour value 0x00BBGGRR; 0 = black.
        uint32_t ForeColor = 0;
    };
    using ItemPtr = std::shared_ptr<Item>;

    int Count() const { return m_items.Count(); }
    // 1-based.
    const Item& item(int index) const { return *m_items.Item(index); }
    Item& item(int index) { return *m_items.Item(index); }
    const Item* find(const QString& key) const;

    void Clear();
    // Throws VbError 457 when the key is already in the list (the item is not added then).
    Item& Add(const QString& key, const QString& text, const QString& smallIcon = QString());

    // Bumped by every change, so a view can tell when to refresh.
    uint64_t revision() const { return m_revision; }

private:
    vb::Collection<ItemPtr> m_items;
    uint64_t m_revision = 0;
};
