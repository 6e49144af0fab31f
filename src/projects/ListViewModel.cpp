/*
 * Items live in a key-indexed collection. Clear and each successful Add bump the revision; an Add
 * that throws on a duplicate key does not.
 */
#include "projects/ListViewModel.h"

const ListViewModel::Item* ListViewModel::find(const QString& key) const {
    const auto found = m_items.Find(key);
    return found ? found->get() : nullptr;
}

void ListViewModel::Clear() {
    m_items.Clear();
    ++m_revision;
}

ListViewModel::Item& ListViewModel::Add(const QString& key, const QString& text, const QString& smallIcon) {
    auto item = std::make_shared<Item>(Item{key, text, smallIcon, 0});
    m_items.Add(item, key);
    ++m_revision;
    return *item;
}
