#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace store {

// Decodes the texts of a load that the pools do not share, as
// QString::fromUtf8 does: a leading byte order mark dropped, each faulty
// sequence one replacement character, the empty text empty and not null.
// Every text is an ordinary QString with an allocation of its own, made
// through Qt's public API only, so that copies, changes and lifetimes follow
// QString's own rules whatever Qt version the program is built with.
class TextArena
{
public:
    QString text(const char* data, int size);
};

// Hands out one shared QString per distinct text, up to a limit, so that a
// million "Herr" cost one allocation. An open-addressed table of its own,
// kept small for the processor's cache: a text seen before costs one hash
// and mostly one compare, a new one no allocation besides its string and
// its bytes in one buffer.
class TextPool
{
public:
    // New texts are decoded by the arena, which must outlive the pool.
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
