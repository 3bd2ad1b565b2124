#pragma once
// The subfields that every reader of record texts (the catalogue description in its full and reduced
// readings, and the bank description) reads alike: edition, publication, physical description, music
// presentation, file type, and the host item and place in it of a card-file entry. A reader says once
// where each of them goes; a subfield without a target is passed over.

#include <QString>

struct RecordFields {
    QString* edition = nullptr;           // 250 a
    QString* musicPresentation = nullptr; // 254 a
    QString* fileType = nullptr;          // 256 a
    QString* place = nullptr;             // 260 a
    QString* publisher = nullptr;         // 260 b
    QString* date = nullptr;              // 260 c
    QString* extent = nullptr;            // 300 a
    QString* otherPhysical = nullptr;     // 300 b
    QString* dimensions = nullptr;        // 300 c
    QString* accompanying = nullptr;      // 300 e
    QString* hostTitle = nullptr;         // 830 a
    QString* hostResponsibility = nullptr; // 830 c
    QString* hostNumber = nullptr;        // 830 n
    QString* sourceYear = nullptr;        // 840 a
    QString* sourceNumber = nullptr;      // 840 b
    QString* sourcePages = nullptr;       // 840 c

    // Stores the value of a subfield of the fields 250, 254, 256, 260, 300, 830 and 840 in its target;
    // true when the tag is one of these, whether or not the code has a target.
    bool Read(int tag, char code, const QString& value) const;
};
