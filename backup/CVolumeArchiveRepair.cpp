// Repair of a tested volume set: missing files rebuilt from their group, damaged sectors rebuilt from
// their group's row or from the volume's own parity.
#include "CVolumeArchive.h"

#include "db/VeyMessageBox.h"
#include "VolumeFileSource.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace VolumeFormat;

namespace {

// XORs the sector's data bytes (its length; the rest counts as zeros) into the accumulator.
void XorData(uint8_t* acc, const uint8_t* sector, int length)
{
    for (int i = 0; i < length; ++i)
        acc[i] ^= sector[i];
}

} // namespace

// Keeps the entry's list, the total m_nDamaged and the entry's error in step. A position that is
// not listed changes nothing, so a sector is not counted off twice.
void CVolumeArchive::RemoveDamaged(int entry, int position)
{
    VolumeEntry& e = m_entries[entry];
    auto it = std::find_if(e.damaged.begin(), e.damaged.end(),
                           [position](const DamagedSector& d) { return d.position == position; });
    if (it == e.damaged.end())
        return;
    e.damaged.erase(it);
    --m_nDamaged;
    // A positive error is the number of damaged sectors and reaches 0 with the last one; negative
    // values are states of the whole file and stay.
    if (e.error > 0)
        e.error = int(e.damaged.size());
}

// XORs into acc the sectors that the rest of the group holds for position s of the entry, which
// yields the entry's own data. The result is valid only when the return value is 0 and
// *failedReads is 0, since unreadable sectors are counted and left out.
int CVolumeArchive::GroupRow(int entry, int s, uint8_t* acc, int* failedReads)
{
    const int count = m_entries[0].count;
    const int g = GroupOf(entry);
    const int m = GroupMembers(g);
    // Entries run from 1: first the count data volumes, then one parity volume per group. Entry 0
    // carries the totals of the set.
    const int parityEntry = count + g + 1;
    const int first = g * kGroupSize + 1;
    const int F = m_entries[first].sectors;
    const int L = LastVolumeSectors();
    const int own = m_entries[entry].sectors;
    const bool damagedIsLast = IsLastVolume(entry);
    std::memset(acc, 0, kSectorSize);
    *failedReads = 0;
    for (int k = 1; k <= m; ++k) {
        // The parity volume takes the place of the wanted entry. With three volumes in one group
        // and entry 2 wanted, the givers are 1, 4 (parity) and 3. If the entry is the parity
        // volume itself, nothing is replaced and the data volumes give the row.
        const int giver = first + k - 1 == entry ? parityEntry : first + k - 1;
        const bool giverIsLast = IsLastVolume(giver);
        int64_t pos = s;
        // Data sectors share the same position in every volume, but the rows after them start
        // where a volume's data ends, and the last volume may be shorter. With F = 100 and L = 60,
        // position 103 of a full volume matches 63 of the last one, and the shift runs the other
        // way when the last volume is the wanted one.
        if (s <= own) {
            if (giverIsLast && s > L)
                continue; // zeros
        } else if (damagedIsLast) {
            pos = s + (F - L);
        } else if (giverIsLast) {
            pos = s - (F - L);
        }
        QFile file(EntryPath(giver));
        if (!file.open(QIODevice::ReadOnly))
            return -2;
        FileSectorSource source(file);
        uint8_t sector[kSectorSize];
        const int length = ReadCheckedSector(source, pos, sector);
        if (length < 0) {
            ++*failedReads;
            continue;
        }
        XorData(acc, sector, length);
    }
    return 0;
}

// Position -1 means the first damaged sector on the entry's list, and an empty list counts as
// success. Every giver in the group must be present and readable at that row.
int CVolumeArchive::RepairSectorFromGroup(int entry, int position)
{
    VolumeEntry& e = m_entries[entry];
    if (position == -1) {
        if (e.damaged.empty())
            return 0;
        position = e.damaged.front().position;
    }
    uint8_t acc[kSectorSize];
    int failed = 0;
    if (GroupRow(entry, position, acc, &failed) != 0)
        return -2;
    QFile file(EntryPath(entry));
    if (!file.open(QIODevice::ReadWrite)) {
        Log(QStringLiteral("Nie można otworzyć pliku '%1'!").arg(e.name));
        return -6;
    }
    // The row gives data bytes only, so the sector is sealed for the length its position calls for
    // before it is written.
    SealSector(acc, PositionLength(entry, position));
    FileSectorSource target(file);
    // The failed count is tested first, so an incomplete row never overwrites the sector on disk.
    if (failed != 0 || !target.WriteSector(position, acc)) {
        Log(QStringLiteral("Odtworzenie sektora %1 w pliku '%2' nie powiodło się!").arg(QString::number(position), e.name));
        return -13;
    }
    Log(QStringLiteral("Sektor %1 w pliku '%2' został odtworzony.").arg(QString::number(position), e.name));
    RemoveDamaged(entry, position);
    return 0;
}

// Uses only the volume's own file. Data sector i belongs to row i % V, and the parity of row r
// lies at n + 1 + r. With n = 10 and V = 3, row 1 is sectors 1, 4, 7 and 10 with parity at 12, so
// a damaged 7 is the XOR of 1, 4, 10 and 12. Position -1 works as in RepairSectorFromGroup.
int CVolumeArchive::RepairSectorFromVolume(int entry, int position)
{
    VolumeEntry& e = m_entries[entry];
    if (position == -1) {
        if (e.damaged.empty())
            return 0;
        position = e.damaged.front().position;
    }
    Log(QStringLiteral("Naprawa sektora (vertical_level)"));
    const int V = e.level;
    const int n = e.sectors;
    if (V <= 0 || n < 0 || position < 1 || position > n + V) {
        // No parity rows in the volume (or no such position): nothing to repair it from.
        Log(QStringLiteral("sytuacja awaryjna - nie można naprawić tego błędu"));
        return -11;
    }
    // Maps a parity position back to its row as well: with n = 10, position 12 gives row 1.
    const int r = position <= n ? position % V : position - n - 1;
    // One parity sector can restore one unknown, so a second damaged sector in the row ends the
    // attempt. None listed means there is nothing left to do.
    const auto inRow = std::count_if(e.damaged.begin(), e.damaged.end(),
                                     [r](const DamagedSector& d) { return d.row == r; });
    if (inRow == 0) {
        Log(QStringLiteral("Naprawa sektora (vertical_level) zakończona pomyślnie"));
        return 0;
    }
    if (inRow > 1) {
        Log(QStringLiteral("sytuacja awaryjna - nie można naprawić tego błędu"));
        return -11;
    }
    QFile file(EntryPath(entry));
    if (!file.open(QIODevice::ReadWrite)) {
        Log(QStringLiteral("Nie można otworzyć pliku '%1'!").arg(e.name));
        return -7;
    }
    FileSectorSource source(file);
    uint8_t acc[kSectorSize] = {};
    uint8_t sector[kSectorSize];
    auto add = [&](int pos) -> bool {
        const int length = ReadCheckedSector(source, pos, sector);
        if (length < 0) {
            Log(QString::asprintf("błąd odczytu sektora #%d(%d)[%lld]", pos, r, (long long)pos * kSectorSize));
            return false;
        }
        XorData(acc, sector, length);
        return true;
    };
    // When the damaged sector is the parity itself, position is above n, so no data sector is
    // skipped and the whole row is summed.
    for (int i = 1; i <= n; ++i)
        if (i % V == r && i != position && !add(i))
            return -15;
    const int parityPos = n + 1 + r;
    if (parityPos != position) {
        Log(QString::asprintf("odczyt sektora naprawiającego #%d(%d)[%lld]", position, r,
                              (long long)parityPos * kSectorSize));
        if (!add(parityPos))
            return -15;
    }
    SealSector(acc, PositionLength(entry, position));
    if (!source.WriteSector(position, acc)) {
        Log(QStringLiteral("Nie można zapisać odtwarzanego sektora!"));
        return -15;
    }
    // Sealing has put the checksum into bytes 504 to 507, low byte first; it is read back only for
    // the log.
    const uint32_t crc = uint32_t(acc[504]) | uint32_t(acc[505]) << 8 | uint32_t(acc[506]) << 16 | uint32_t(acc[507]) << 24;
    Log(QString::asprintf("zapis odtworzonego sektora. CRC32=0x%04x na pozycji %lld", crc,
                          (long long)position * kSectorSize));
    RemoveDamaged(entry, position);
    Log(QStringLiteral("Naprawa sektora (vertical_level) zakończona pomyślnie"));
    return 0;
}

// Writes volume k anew from the other members of its group: header, data sectors, the volume's own
// parity rows, then the header again. Entry k must already hold the volume's layout, as sizes and
// level are taken from it. Returns 0 or a negative code.
int CVolumeArchive::RebuildVolume(int k)
{
    Log(QStringLiteral("Test spójności przed operacją odtworzenia dysku."));
    const int count = m_entries[0].count;
    if (count <= 0 || k < 1 || k > count + m_entries[0].groups || m_entries[k].sectors < 0) {
        Log(QStringLiteral("Brakuje więcej niż jeden dysk w grupie. Nie można odtworzyć zawartości archiwum."));
        return -19;
    }
    const int g = GroupOf(k);
    const int m = GroupMembers(g);
    const int parityEntry = count + g + 1;
    const int first = g * kGroupSize + 1;
    std::vector<int> members;
    for (int j = 0; j < m; ++j)
        members.push_back(first + j == k ? parityEntry : first + j);
    for (int e : members) {
        // The group's parity makes up for one absent volume, so a second one ends the rebuild.
        if (m_entries[e].error == -1 || m_entries[e].error == -2) {
            Log(QStringLiteral("Brakuje więcej niż jeden dysk w grupie. Nie można odtworzyć zawartości archiwum."));
            return -19;
        }
        while (!m_entries[e].damaged.empty()) {
            const int s = m_entries[e].damaged.front().position;
            // The volume's own parity is tried first, because a group row for another member needs
            // volume k, which is the one being rebuilt. A repaired sector leaves the list, so
            // front() moves on to the next.
            if (RepairSectorFromVolume(e, s) != 0 && RepairSectorFromGroup(e, s) != 0) {
                Log(QStringLiteral("Nie można naprawić sektorów w grupie z brakującym dyskiem. Nie można odtworzyć "
                                   "zawartości archiwum."));
                return -20;
            }
        }
    }
    Log(QStringLiteral("Operacja odtworzenia dysku rozpoczęta."));
    std::vector<std::unique_ptr<QFile>> files;
    for (int e : members) {
        files.push_back(std::make_unique<QFile>(EntryPath(e)));
        if (!files.back()->open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("Nie można otworzyć pliku '%1'!").arg(m_entries[e].name));
            return -21;
        }
    }
    VolumeEntry& target = m_entries[k];
    target.error = 0;
    target.damaged.clear();
    QFile out(EntryPath(k));
    if (!CreatePrivateFile(out)) {
        Log(QStringLiteral("Nie można utworzyć pliku '%1'!").arg(target.name));
        return -22;
    }
    FileSectorSource writer(out);
    Header header;
    bool haveHeader = false;
    // Any member's readable header will do: it supplies the fields common to the set, and those
    // that describe the volume itself are replaced from the entry below.
    for (auto& f : files) {
        FileSectorSource source(*f);
        if (ReadHeader(source, header) >= 0) {
            haveHeader = true;
            break;
        }
    }
    uint8_t headerSector[kSectorSize];
    if (haveHeader) {
        header.level = uint8_t(target.level);
        header.sourceSize = uint32_t(target.size);
        header.kind = uint8_t(target.kind);
        header.index = uint16_t(target.index);
        header.count = uint16_t(target.count);
        header.groups = uint16_t(target.groups);
        header.sectors = uint16_t(target.sectors);
        EncodeHeader(header, headerSector);
    }
    if (!haveHeader || !writer.WriteSector(0, headerSector)) {
        Log(QStringLiteral("Błąd przy zapisie sektora wpowadzającego odtwarzanego dysku."));
        return -23;
    }
    const int n = target.sectors;
    uint8_t acc[kSectorSize];
    uint8_t sector[kSectorSize];
    for (int s = 1; s <= n; ++s) {
        std::memset(acc, 0, sizeof acc);
        for (std::size_t j = 0; j < files.size(); ++j) {
            // A shorter volume has no data sector here and counts as zeros. Without this check its
            // parity rows would be mixed into the data.
            if (s > m_entries[members[j]].sectors)
                continue;
            FileSectorSource source(*files[j]);
            const int length = ReadCheckedSector(source, s, sector);
            if (length < 0) {
                Log(QString::asprintf("Błąd przy odczycie sektora (%d) z pliku nr (%d)!", s, int(j) + 1));
                return -24;
            }
            XorData(acc, sector, length);
        }
        SealSector(acc, PositionLength(k, s));
        if (!writer.WriteSector(s, acc)) {
            Log(QStringLiteral("Nie można zapisać odtwarzanego sektora!"));
            return -25;
        }
    }
    // GroupRow opens the members itself, so these handles are no longer needed.
    files.clear();
    for (int s = n + 1; s <= n + target.level; ++s) {
        int failed = 0;
        // Parity is XOR too, so the group's parity rows combine into this volume's rows just as
        // data does. GroupRow is used because it shifts positions between volumes of different
        // length, which the loop above does not.
        if (GroupRow(k, s, acc, &failed) != 0 || failed != 0) {
            Log(QString::asprintf("Nie można zapisać sektora zabezpieczającego (%d) w odtwarzanym pliku!", s));
            return -24;
        }
        SealSector(acc, kSectorData);
        if (!writer.WriteSector(s, acc)) {
            Log(QStringLiteral("Nie można zapisać odtwarzanego sektora!"));
            return -25;
        }
    }
    // The header is repeated after the last parity row: with 100 data sectors and level 4, data
    // takes 1 to 100, parity 101 to 104, and the copy lies at 105.
    if (!writer.WriteSector(n + target.level + 1, headerSector)) {
        Log(QString::asprintf("Nie można zapisać sektora zabezpieczającego (%d) w odtwarzanym pliku!",
                              n + target.level + 1));
        return -23;
    }
    out.close();
    Log(QStringLiteral("Operacja odtwarzania dysku zakończona pomyślnie."));
    return 0;
}

// Returns 0 when nothing is left damaged or missing, a positive count of what remains, or the
// negative code of a failed RebuildVolume. Missing files come first because group repair has to
// open every other member.
int CVolumeArchive::RepairArchive()
{
    // The limit keeps k inside m_entries, whatever totals entry 0 holds.
    const int files = std::min(m_entries[0].count + m_entries[0].groups, kEntries - 1);
    for (int k = 1; k <= files; ++k) {
        if (m_entries[k].error != -1)
            continue;
        const int result = RebuildVolume(k);
        if (result != 0) {
            Log(QStringLiteral("Dwa brakujące pliki z grupy! Nie można odtworzyć archiwum!"));
            Message(QStringLiteral("Dwa brakujące pliki z grupy!!!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return result;
        }
        --m_nMissing;
    }
    // Passes over every entry with damaged sectors while a pass repairs something.
    for (;;) {
        // Each pass tries one sector per entry. A repair can complete a row that another sector
        // was waiting for, so sectors that failed before are tried again. Each repair shortens a
        // list, so the passes come to an end.
        bool left = false;
        bool repaired = false;
        for (int k = 1; k <= files; ++k) {
            VolumeEntry& e = m_entries[k];
            if (e.damaged.empty())
                continue;
            const int s = e.damaged.front().position;
            // The volume's own parity is tried only when the group could not restore the sector.
            if (RepairSectorFromGroup(k, s) == 0 || RepairSectorFromVolume(k, s) == 0)
                repaired = true;
            left = left || !e.damaged.empty();
        }
        if (!left || !repaired)
            break;
    }
    // Files that the test missed and no rebuild made (a folder without the set's first volume, whose
    // header names the set) are damage left as well.
    return m_nDamaged + m_nMissing;
}
