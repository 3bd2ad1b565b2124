#pragma once
// Cataloguing module (part of the step 1.01 to 1.02): the book-kind name index, the description-list
// views OPIS_WST_HOS, O_A and O_P, and the merge of duplicate personal and subject headings followed by
// their unique indexes.

#include "CUpgradeModule.h"

struct HeadingSplit {
    QString prefix;
    QString text;
};

class CCataloguingModule : public CUpgradeModule {
public:
    using CUpgradeModule::CUpgradeModule;

    // True when the part succeeded (the subject-heading unique index exists at its end).
    bool Upgrade101to102();

    // Splits a heading's combined text into its prefix (leading punctuation, at most 10 characters) and
    // its text. The ASCII split takes only 0-9, A-Z and a-z for letters or digits; the code-page split
    // also every character with a code of 128 or more (the national letters).
    static HeadingSplit SplitHeading(const QString& combined, bool codePage);

    // The record text with every reference to heading `from` made a reference to `to`: $a of the fields 100
    // and 700 and $x of 501 for a personal heading, $a of 650 for a subject heading.
    static QString RewriteHeadingId(const QString& recordText, bool subject, int from, int to);

    // Merges the headings whose prefix and text together occur more than once: the record texts (OPIS_DANE)
    // and links of each duplicate are moved to the kept heading in the step's transaction, then the
    // duplicate goes. Always succeeds.
    void MergePersonalHeadings();
    void MergeSubjectHeadings();

private:
    struct HeadingTable;
    void MergeHeadings(const HeadingTable& t);
    // Rewrites the record texts that name heading `from`; false when a statement failed.
    bool RewriteRecordTexts(bool subject, int from, int to, int& rewritten);
    bool Run(const QString& sql);
};
