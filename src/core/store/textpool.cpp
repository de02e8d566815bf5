#include "core/store/textpool.h"

#include <QHashFunctions>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace store {

QString TextArena::text(const char* data, int size)
{
    if (size <= 0)
        return QString::fromUtf8(data, size); // empty, and not null
    // Room for the text, which has no more UTF-16 units than UTF-8 bytes, and
    // for the terminating zero that QString::utf16() hands out.
    if (m_left < qsizetype(size) + 1) {
        m_block = QString(std::max(BlockChars, qsizetype(size) + 1), Qt::Uninitialized);
        m_free = m_block.data_ptr().data();
        m_left = m_block.size();
    }
    char16_t* const start = m_free;
    int i = 0;
    for (; i < size && uchar(data[i]) < 0x80; ++i)
        start[i] = char16_t(uchar(data[i]));
    qsizetype length = size;
    if (i < size) {
        // Decoded as QString::fromUtf8 decodes: a leading byte order mark
        // dropped, each faulty sequence one replacement character.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QChar* const begin = reinterpret_cast<QChar*>(start);
        length = utf8.appendToBuffer(begin, QByteArrayView(data, size)) - begin;
    }
    start[length] = u'\0';
    m_free += length + 1;
    m_left -= length + 1;
    // A string over part of the block: the block counts it as one more owner.
    QArrayData* const block = m_block.data_ptr().d_ptr();
    block->ref();
    return QString(
        QString::DataPointer(static_cast<QTypedArrayData<char16_t>*>(block), start, length));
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
