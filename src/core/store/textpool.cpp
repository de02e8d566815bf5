#include "core/store/textpool.h"

#include <QHashFunctions>

#include <cstring>

namespace store {

QString TextArena::text(const char* data, int size)
{
    return QString::fromUtf8(data, size);
}

QString TextPool::text(const char* data, int size)
{
    const quint32 hash = quint32(qHashBits(data, size_t(size)));
    quint32 at = hash & m_mask;
    for (; m_slots[at].entry != 0; at = (at + 1) & m_mask) {
        const Slot& slot = m_slots[at];
        if (slot.hash != hash)
            continue;
        const Entry& entry = m_entries[slot.entry - 1];
        if (entry.size == size &&
            std::memcmp(m_bytes.constData() + entry.offset, data, size_t(size)) == 0)
            return entry.value;
    }
    QString value = m_arena.text(data, size);
    if (m_entries.size() >= Limit)
        return value;
    m_entries.push_back({m_bytes.size(), size, value});
    m_slots[at] = {hash, quint32(m_entries.size())};
    m_bytes.append(data, size);
    if (m_entries.size() * 2 > m_slots.size())
        grow();
    return value;
}

void TextPool::grow()
{
    std::vector<Slot> old(m_slots.size() * 2);
    old.swap(m_slots);
    m_mask = quint32(m_slots.size() - 1);
    for (const Slot& slot : old) {
        if (slot.entry == 0)
            continue;
        quint32 at = slot.hash & m_mask;
        while (m_slots[at].entry != 0)
            at = (at + 1) & m_mask;
        m_slots[at] = slot;
    }
}

} // namespace store
