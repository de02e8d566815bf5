#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace store {

// The texts of a load decoded into large blocks, instead of an allocation
// each. Every text is an ordinary QString that holds a reference to its
// block: copies share it, a change copies the text out as any shared
// QString does, and a block goes with the last text in it.
class TextArena
{
public:
    QString text(const char* data, int size);

private:
    static constexpr qsizetype BlockChars = 128 * 1024;
    QString m_block; // the block being filled: what follows m_free is free
    char16_t* m_free = nullptr;
    qsizetype m_left = 0;
};

// Hands out one shared QString per distinct text, up to a limit, so that a
// million "Herr" cost one allocation. An open-addressed table of its own,
// kept small for the processor's cache: a text seen before costs one hash
// and mostly one compare, a new one no allocation besides its string and
// its bytes in one buffer.
class TextPool
{
public:
    // New texts are decoded into the arena, which must outlive the pool.
    explicit TextPool(TextArena& arena) : m_arena(arena) {}
    QString text(const char* data, int size);

private:
    struct Slot
    {
        quint32 hash = 0;
        quint32 entry = 0; // 1 + the index in m_entries; 0: a free slot
    };
    struct Entry
    {
        qsizetype offset;
        int size;
        QString value;
    };

    void grow();

    TextArena& m_arena;
    static constexpr size_t Limit = 65536;
    std::vector<Slot> m_slots = std::vector<Slot>(64);
    quint32 m_mask = 63;
    std::vector<Entry> m_entries;
    QByteArray m_bytes;
};

} // namespace store
