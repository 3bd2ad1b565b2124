/*
 * Holds the decisions of the settings pages as free functions that keep no state between calls.
 * Most work on their arguments alone; the exception is the folder form of ArchiveSizeText, which
 * reads the disk and passes its totals to the other form for the wording. The two item tables
 * serve both the check lists and BuildWebMask, so ticks and bits are matched by position.
 */
#include "ParamPageRules.h"

#include "backup/QuickArchiveFiles.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace ParamRules {

// Each comparison is strict, so two equal dates are refused. Text order equals date order only
// with padded months and days: "2024-9-1" would sort after "2024-10-01".
bool SchoolYearDatesAccepted(int scheme, const QString& start, const QString& term2, const QString& term3,
                             const QString& end)
{
    if (scheme == kSchemeTrimesters)
        return start < term2 && term2 < term3 && term3 < end;
    if (scheme == kSchemeTerms)
        return start < term2 && term2 < end;
    return false;
}

QString StoredTerm3(int scheme, const QString& term2, const QString& term3)
{
    return scheme == kSchemeTerms ? term2 : term3;
}

namespace {
// The position of an item is its index in the tick list given to BuildWebMask, so moving a row
// here without its tick would set another item's bit.
const MaskItem kDocTypes[] = {
    {"Książka", 0x40000},
    {"Dokument dźwiękowy", 0x20000},
    {"Dokument filmowy", 0x10000},
    {"Dokument elektroniczny", 0x8000},
    {"Druk muzyczny", 0x4000},
    {"Dokument kartograficzny", 0x2000},
    {"Kartoteka", 0x1000},
    {"Czasopismo", 0x800},
};
const MaskItem kIndexes[] = {
    {"Autorzy", 0x100},
    {"Tytuły", 0x80},
    {"Serie Wydawnicze", 0x40},
    {"Hasła Przedmiotowe", 0x20},
    {"UKD", 0x10},
    {"*Całość opisu", 0x8},
};
} // namespace

// Returns the static table itself, which the caller must not free; count is written without a
// check and must not be null.
const MaskItem* WebDocTypeItems(int* count)
{
    *count = int(std::size(kDocTypes));
    return kDocTypes;
}

const MaskItem* WebIndexItems(int* count)
{
    *count = int(std::size(kIndexes));
    return kIndexes;
}

// A list shorter than its table leaves the remaining items unticked, and surplus ticks are
// ignored. With just the first item of each list ticked the result is 0x80000 | 0x40000 | 0x100 =
// 0xC0100.
int BuildWebMask(const QList<bool>& docTypes, const QList<bool>& indexes)
{
    int mask = kWebMaskBase;
    for (int i = 0; i < int(std::size(kDocTypes)) && i < docTypes.size(); ++i)
        if (docTypes[i])
            mask |= kDocTypes[i].bit;
    for (int i = 0; i < int(std::size(kIndexes)) && i < indexes.size(); ++i)
        if (indexes[i])
            mask |= kIndexes[i].bit;
    return mask;
}

int NextCardReaderMode(int mode)
{
    return mode == 0 ? 1 : 0;
}

QString ArchiveSizeText(qint64 bytes, int files)
{
    // The number of files decides, not the size: copies of zero bytes still get the size text.
    if (files == 0)
        return QStringLiteral("W podanej lokalizacji nie ma plików kopii archiwalnych.");
    return QStringLiteral("Aktualnie kopie archiwalne zajmują %1 miejsca na dysku.").arg(QuickArchiveFiles::MegabytesText(bytes));
}

QString ArchiveSizeText(const QString& folder)
{
    // The wait cursor needs a QApplication; under a plain QCoreApplication the cast gives null and
    // both cursor calls are skipped.
    const bool gui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (gui)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    qint64 bytes = 0;
    int files = 0;
    // QDir takes an empty path as the current directory, so without this test an unset folder
    // would count files found there. Subfolders are not searched.
    if (!folder.isEmpty()) {
        // The pattern matches without regard to case, as the file system of the original platform did.
        const QFileInfoList list =
            QDir(folder).entryInfoList({QStringLiteral("*.bkc")}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo& fi : list) {
            bytes += fi.size();
            ++files;
        }
    }
    if (gui)
        QApplication::restoreOverrideCursor();
    return ArchiveSizeText(bytes, files);
}

bool IsMainInventoryBook(const QString& name)
{
    return name.compare(QStringLiteral("Główna"), Qt::CaseInsensitive) == 0;
}

bool IsSetBooksKind(const QString& text)
{
    return text.compare(QStringLiteral("Lektury"), Qt::CaseInsensitive) == 0;
}

} // namespace ParamRules
