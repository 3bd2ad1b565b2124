// Copying the volumes of a set from a removable medium (a folder where the system mounts it) or from a
// folder into the work folder, through one buffered copy that asks what to do about unreadable blocks.
#include "CVolumeArchive.h"

#include "CFloppyReadErrorDlg.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace {

// Archive sectors have 512 bytes too, so one unreadable block costs one sector and not its
// neighbours.
constexpr qint64 kCopyBuffer = 512;

const QString kAlreadyCopied = QStringLiteral("Już kopiowałem ten plik. Ile razy można...");

// The work-folder name of a medium's file name (letter, optional second letter, three digits, three
// digits of the file count, ".vey"); empty when the name is not one.
QString WorkName(const QString& fileName, QChar letter, int* fileCount)
{
    const int len = int(fileName.size());
    // "v001007.vey" has 11 characters, and "vv001007.vey" with the doubled letter has 12.
    if (len != 11 && len != 12)
        return QString();
    const QString lower = fileName.toLower();
    if (!lower.endsWith(QLatin1String(".vey")) || lower.at(0) != letter.toLower())
        return QString();
    if (len == 12 && lower.at(1) != letter.toLower())
        return QString();
    const int digitsFrom = len == 11 ? 1 : 2;
    // isDigit also accepts the digits of other scripts, so the code limit keeps the name to 0-9.
    for (int i = digitsFrom; i < len - 4; ++i)
        if (!lower.at(i).isDigit() || lower.at(i).unicode() > 127)
            return QString();
    // For "v001007.vey" the count is 7 and the result "v001", the form that VolumeName builds for
    // the scan.
    if (fileCount)
        *fileCount = lower.mid(len - 7, 3).toInt();
    return lower.left(len - 7);
}

} // namespace

QChar CVolumeArchive::VolumeLetter() const
{
    // The letter decides which files the copy looks for, so it has to match the one the set was
    // named with.
    return m_params.appName == QLatin1String("VEYLumetra") ? QLatin1Char('v') : QLatin1Char('c');
}

qint64 CVolumeArchive::ReadBlock(QFile& file, char* data, qint64 size) { return file.read(data, size); }

int CVolumeArchive::CopyFile(const QString& sourcePath, const QString& destPath, int mode)
{
    Q_UNUSED(mode); // both modes copy 512 bytes at a time and test the destination's free space
    if (m_progress)
        m_progress->SetPos(0);
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        VeyMessageBox(QStringLiteral("Nie mogę otworzyć pliku! \n '%1' ; Kod błędu: %2").arg(sourcePath, QString::number(errno)),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -2;
    }
    const qint64 size = source.size();
    const QString destFolder = QFileInfo(destPath).absolutePath();
    const qint64 freeBytes = GetFreeBytes(destFolder);
    // A negative answer does not stop the copy; only a known shortage does. The result -77 is the
    // same as for a cancelled copy.
    if (freeBytes >= 0 && freeBytes < size) {
        VeyMessageBox(QStringLiteral("Za mało miejsca na dysku %1!/n").arg(destFolder),
                      Vey::MB_OKCANCEL | Vey::MB_ICONWARNING);
        return -77;
    }
    QFile dest(destPath);
    if (!CreatePrivateFile(dest)) {
        // Kept at once, because building the message may change errno.
        const int e = errno;
        VeyMessageBox(QStringLiteral("Nie mogę utworzyć pliku '%1' !\n\npowód:  %2kod błędu:  %3")
                          .arg(destPath, QString::fromLocal8Bit(std::strerror(e)), QString::number(e)),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -1;
    }
    if (m_progress) {
        // The bar takes int positions, so its range is capped for files of 2 GB and more.
        m_progress->SetRange(0, int(std::min<qint64>(size, 0x7FFFFFFF)));
        m_progress->SetStep(int(kCopyBuffer));
    }
    char buffer[kCopyBuffer];
    int errors = 0;
    bool ignoreAll = false;
    qint64 copied = 0;
    while (copied < size) {
        // The last block may be shorter: 1300 bytes are read as 512, 512 and 276.
        const qint64 want = std::min(kCopyBuffer, size - copied);
        qint64 got = ReadBlock(source, buffer, want);
        // The loop asks only for bytes within the size taken at the start, so an end of file here
        // counts as a read error just like -1.
        if (got <= 0) {
            // 4 stands for ignoring one block, so after "ignore all" further errors are handled
            // without a question.
            int answer = 4;
            if (!ignoreAll)
                answer = m_readErrorPrompt ? m_readErrorPrompt() : RunFloppyReadErrorDialog();
            if (answer == 1) { // retry
                // copied has not moved, so going back to it reads the same block again.
                source.seek(copied);
                continue;
            }
            if (answer == 2)
                return -77;
            if (answer == 4 || answer == 5) {
                ++errors;
                ignoreAll = ignoreAll || answer == 5;
                // Zeros take the place of the unreadable block, so that the sectors after it keep
                // their positions in the file. The source is moved past the block, as the failed
                // read may have left it anywhere.
                std::memset(buffer, 0, sizeof buffer);
                got = want;
                source.seek(copied + want);
            } else { // skip the disk, or the dialog closed
                // The file ends at the last block read; the counted error keeps the result from
                // being 0, which the callers take as a clean copy.
                ++errors;
                break;
            }
        }
        if (dest.write(buffer, got) != got) {
            VeyMessageBox(QStringLiteral("Nie mogę zapisać danych na dysku!\n Kod błędu: %1").arg(int(dest.error())),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return -3;
        }
        copied += got;
        if (m_progress)
            m_progress->StepIt();
    }
    source.close();
    // close returns no result, so the last buffered bytes are flushed here, where a failure can
    // still be reported.
    if (!dest.flush()) {
        VeyMessageBox(QStringLiteral("Nie mogę zamknąć pliku docelowego!\nKod błędu: %1").arg(int(dest.error())),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return -4;
    }
    dest.close();
    // 0 only when each block was read; otherwise the number of blocks ignored, plus one when the
    // disk was skipped.
    return errors;
}

// Checks a medium's or folder's file against the set before it is copied:
//  0 copy it; 1 refused (skip it); 2 ask for another (an unreadable first header, the user goes on);
//  -9 the user stops.
int CVolumeArchive::CheckCopiedHeader(const QString& path, bool& first, bool& checks, bool medium)
{
    // After an old-style header has switched the checks off, the remaining files are judged by
    // name and file count alone, in the callers.
    if (!checks)
        return 0;
    int schemaCmp = 0, programCmp = 0, formatCmp = 0, idCmp = 0;
    // While first is set, the file's identifier is adopted and not compared.
    const int r = ReadVolumeHeader(path, schemaCmp, programCmp, formatCmp, idCmp, first ? 1 : 0);
    if (r == -34) {
        VeyMessageBox(medium ? QStringLiteral(
                                   "Wygląda na to, że zawartość tej dyskietki została stworzona\nza pomocą starej wersji "
                                   "archiwizatora.\n\nPo odtworzeniu bazy z tej wersji zalecam wykonanie kopii "
                                   "zapasowej\nodtworzonej bazy. W ten sposób powstanie kopia archiwizacyjna w nowszej, "
                                   "bezpieczniejszej wersji.\n\nPo wykonaniu operacji składowania nowe dyskietki należy "
                                   "opisać,\na zawartość starych można usunąć. \n\nUWAGA! Nie zalecam wykonywania kopii "
                                   "zapasowej na jednym zestawie dyskietek!")
                             : first ? QStringLiteral(
                                           "Wygląda na to, że zawartość tego archiwum została stworzona\nza pomocą "
                                           "starej wersji archiwizatora.\n\nPo odtworzeniu bazy z tej wersji zalecam "
                                           "wykonanie kopii zapasowej\nodtworzonej bazy. W ten sposób powstanie kopia "
                                           "archiwizacyjna w nowszej, bezpieczniejszej wersji.\n\n")
                                     : QStringLiteral(
                                           "Wygląda na to, że archiwum to zostało stworzone\nza pomocą starej wersji "
                                           "archiwizatora.\n\nPo odtworzeniu bazy z tej wersji zalecam wykonanie kopii "
                                           "zapasowej\nodtworzonej bazy. W ten sposób powstanie kopia archiwizacyjna w "
                                           "nowszej, bezpieczniejszej wersji.\n\n"),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        // The identity value of such a set cannot be matched, so the warning is shown once and the
        // rest of the files are let through.
        checks = false;
        first = false;
        return 0;
    }
    if (r == -1) {
        if (!first)
            return 0; // the repair deals with it
        const QString question =
            medium ? QStringLiteral("Błąd odczytu sektora wprowadzającego na dyskietce!\nSpróbuj rozpocząć odtwarzanie "
                                    "od innej dyskietki,\npo czym jako następną włóż ponownie dyskietkę z \nuszkodzonym "
                                    "sektorem wprowadzającym.\nProgram spróbuje odzyskać dane z uszkodzonych "
                                    "sektorów.\n\nCzy kontynuować?")
                   : QStringLiteral("Błąd odczytu sektora wprowadzającego w pliku archiwum!\nProgram spróbuje odzyskać "
                                    "dane z uszkodzonych sektorów.\n\nCzy kontynuować?");
        if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
            return -9;
        // first stays set, so the next file supplies the identifier. The folder copy takes this
        // file all the same, while the floppy copy asks for another disk.
        return 2;
    }
    if (r == -33) {
        VeyMessageBox(medium ? QStringLiteral("Ta dyskietka jest z innego zestawu dyskietek kopii zapasowej!!!\n\nUpewnij "
                                              "się, proszę, czy używasz dyskietek z jednego zestawu?\n")
                             : QStringLiteral("Nie jest to plik z aktualnego archiwum!."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return 1;
    }
    if (r == -100) {
        // When both format and schema are newer, only the format is reported.
        if (formatCmp < 0)
            VeyMessageBox(medium ? QStringLiteral("Wersja archiwizatora, który utworzył archiwum jest wyższa od obsługiwanej!")
                                 : QStringLiteral("Wersja archiwizatora, który utworzył archiwum jest wyższa od wersji "
                                                  "obsługiwanej!"),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        else
            VeyMessageBox(QStringLiteral("Wersja bazy w archiwum jest wyższa niż wersja aktualnej bazy."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        return 1;
    }
    // Results 0 and 1 arrive here: a set of the same or an older version is accepted, and its
    // identifier now binds the files that follow.
    first = false;
    return 0;
}

int CVolumeArchive::CopyVolumesFromFolder(const QString& folder)
{
    const QChar letter = VolumeLetter();
    QDir dir(folder);
    if (!dir.exists()) {
        VeyMessageBox(QStringLiteral("Błąd przy szukaniu pliku!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return 0;
    }
    // Digits sort before letters, so the data volumes ("v000...") come before the parity files
    // ("vv000...") and volume 0, when present, is the first to be checked.
    const QStringList names = dir.entryList({QString(letter) + QStringLiteral("*.vey")}, QDir::Files, QDir::Name);
    QSet<QString> taken;
    QList<QPair<QString, QString>> accepted; // work-folder name, source path
    int setFiles = 0;
    bool first = true;
    bool checks = true;
    for (const QString& name : names) {
        int files = 0;
        const QString work = WorkName(name, letter, &files);
        if (work.isEmpty())
            continue;
        // Different files can lead to one work name: "v001007.vey" and "v001008.vey" both become
        // "v001". The first one wins.
        if (taken.contains(work)) {
            VeyMessageBox(kAlreadyCopied, Vey::MB_OK | Vey::MB_ICONWARNING);
            continue;
        }
        // The first accepted name fixes the file count; until then setFiles is 0 and any count
        // passes.
        if (setFiles > 0 && files != setFiles) {
            VeyMessageBox(QStringLiteral("Nie jest to plik z aktualnego archiwum!."), Vey::MB_OK | Vey::MB_ICONERROR);
            continue;
        }
        const QString path = dir.absoluteFilePath(name);
        const int check = CheckCopiedHeader(path, first, checks, false);
        if (check == -9)
            return -9;
        // Result 2 is let through here: the file is copied in spite of its unreadable header.
        if (check == 1)
            continue;
        if (setFiles == 0)
            setFiles = files;
        taken.insert(work);
        // Files are only listed in this pass and copied after it, so a user who stops at a
        // question leaves the work folder untouched.
        accepted.append({work, path});
    }
    // A copy that fails or has read errors is reported and the next file follows; the result stays
    // 0.
    for (const auto& [work, path] : accepted)
        if (CopyFile(path, m_workPath + work, 3) != 0)
            VeyMessageBox(QStringLiteral("Błąd podczas kopiowania pliku!"), Vey::MB_OK | Vey::MB_ICONWARNING);
    return 0;
}

int CVolumeArchive::CopyVolumesFromFloppies()
{
    const QChar letter = VolumeLetter();
    QSet<QString> copied;
    int setFiles = 0;
    bool first = true;
    bool checks = true;
    for (;;) {
        // Done when as many different files were copied as the names say the set has.
        if (setFiles > 0 && copied.size() >= setFiles)
            return 0;
        QString prompt = QStringLiteral("Włóż do napędu dysk z kopią archiwalną bazy danych.");
        if (setFiles > 0) {
            const int left = setFiles - int(copied.size());
            // Polish number forms: "Została jeszcze 1 dyskietka", "Zostały jeszcze 3 dyskietki",
            // "Zostało jeszcze 5 dyskietek".
            const char* letterForm = left == 1 ? "a" : left <= 4 ? "y" : "o";
            const char* ending = left == 1 ? "ka" : left <= 4 ? "ki" : "ek";
            prompt += QStringLiteral("\n") + QStringLiteral("(Został%1 jeszcze %2 dyskiet%3 do skopiowania.)")
                                                 .arg(QLatin1String(letterForm),
                                                      QString::number(left),
                                                      QLatin1String(ending));
        }
        // A refused or empty medium leads back to this prompt, so Cancel is the way out when no
        // suitable disk is at hand.
        if (VeyMessageBox(prompt, Vey::MB_OKCANCEL | Vey::MB_ICONINFORMATION) != Vey::IDOK)
            return -1;
        QDir medium(m_mediaFolder);
        // The folder is listed anew in each round because the medium changes. An unset folder must
        // not reach entryList, since an empty QDir path means the current directory.
        const QStringList names =
            m_mediaFolder.isEmpty() ? QStringList()
                                    : medium.entryList({QString(letter) + QStringLiteral("*.vey")}, QDir::Files, QDir::Name);
        if (names.isEmpty()) {
            VeyMessageBox(QStringLiteral("Włóż dyskietkę z kopią archiwalną bazy."), Vey::MB_OK | Vey::MB_ICONWARNING);
            continue;
        }
        // One file is taken from each medium, the first by name; others on the same medium are not
        // looked at.
        const QString name = names.first();
        int files = 0;
        const QString work = WorkName(name, letter, &files);
        if (work.isEmpty()) {
            VeyMessageBox(QStringLiteral("To nie jest dyskietka z kopią zapasową bazy danych."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            continue;
        }
        if (copied.contains(work)) {
            VeyMessageBox(kAlreadyCopied, Vey::MB_OK | Vey::MB_ICONWARNING);
            continue;
        }
        if (setFiles > 0 && files != setFiles) {
            VeyMessageBox(QStringLiteral("Nie jest to dyskietka z aktualnego archiwum!."), Vey::MB_OK | Vey::MB_ICONERROR);
            continue;
        }
        const QString path = medium.absoluteFilePath(name);
        const int check = CheckCopiedHeader(path, first, checks, true);
        if (check == -9)
            return -9;
        // Result 2 also goes back to the prompt. The disk is not marked as copied, so it can be
        // inserted again after another one has given the identifier, and then its unreadable
        // header no longer stops it.
        if (check != 0)
            continue;
        if (setFiles == 0)
            setFiles = files;
        if (CopyFile(path, m_workPath + work, 1) != 0)
            VeyMessageBox(QStringLiteral("Dysk jest uszkodzony. Nie powinieneś go używać!"), Vey::MB_OK | Vey::MB_ICONWARNING);
        // Marked even after a failed copy; otherwise a damaged disk would keep the count from
        // being reached and the loop from ending.
        copied.insert(work);
        if (setFiles == 0) // a name whose count is 0: nothing tells how many follow
            return 0;
    }
}
