#pragma once
// The edition, publication and physical description pages of the description editor ("Strefa wydania i
// opis fizyczny"), one per document kind, and the card-catalogue source pages ("Pozostałe strefy" of
// card-catalogue descriptions), which record where the described piece is found. All are
// CPublicationPage columns; what differs is the rows, their labels and the level they edit.

#include "CPublicationPage.h"

// Books (type flag 0), films (3) and cartographic documents (8); main or second level.
class CExtentSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CExtentSubDlg();

protected:
    QVector<Row> Rows() const override;
    void AdjustLabels() override;
};

// Sound recordings; main or second level.
class CPlaybackSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CPlaybackSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Electronic documents (type flag 4) and printed music (5); main level.
class CCarrierSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CCarrierSubDlg();

protected:
    QVector<Row> Rows() const override;
    void AdjustLabels() override;
};

// The second level of films, electronic documents and printed music.
class CVersionSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CVersionSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Periodicals.
class CNumberingSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CNumberingSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Card catalogue: an article from a periodical.
class CArticleSourceSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CArticleSourceSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Card catalogue: a chapter or fragment of a book.
class CChapterSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CChapterSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Card catalogue: a separate work within a publication.
class CHostItemSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CHostItemSubDlg();

protected:
    QVector<Row> Rows() const override;
};

// Card catalogue: a whole book.
class CVolumePublicationSubDlg : public CPublicationPage {
    Q_OBJECT
public:
    CVolumePublicationSubDlg();

protected:
    QVector<Row> Rows() const override;
};
