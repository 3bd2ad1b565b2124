/*
 * Defines the concrete publication pages as tables: each Rows() lists control ids, captions and
 * the member of the description that each edit is bound to. The base class does the rest, building
 * the controls, filling them and saving them back. Some pages choose members by m_nLevelFlag or
 * m_nTypeFlag, and AdjustLabels changes captions by type. A member missing from a page's table is
 * neither shown nor overwritten by that page.
 */
#include "CPublicationPages.h"

#include "CDescriptionEditorDlg.h"
#include "catalog/Opis.h"

namespace {
using Row = CPublicationPage::Row;
using F = QString Opis::*;

const QString kPlace = QStringLiteral("Miejsce wyd...");
const QString kPublisher = QStringLiteral("Nazwa wydaw...");

// The braces fill Row in the order of its declaration, so reordering the fields of Row would break
// these three helpers. A label of 0 means that the caption cannot be reached through SetLabel.
Row PlainRow(int control, int label, const QString& text, F field)
{
    return {control, label, text, field, CPublicationPage::Plain};
}
// The fixed id 1734 goes to the button, which lets AdjustLabels rename it; the kind Place makes
// the base add the dictionary button and the tick box.
Row PlaceRow(int control, F field)
{
    return {control, 1734, kPlace, field, CPublicationPage::Place};
}
// As PlaceRow, with 1817 as the button's id and the publisher dictionary behind it.
Row PublisherRow(int control, F field)
{
    return {control, 1817, kPublisher, field, CPublicationPage::Publisher};
}
} // namespace

// ---- CExtentSubDlg

CExtentSubDlg::CExtentSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_EXTENT)
{
}

QVector<Row> CExtentSubDlg::Rows() const
{
    // Level flag 1 binds the same controls to the second-level members: edit 1053 then holds
    // place2 instead of place. The choice is fixed when the rows are built, so changing the flag
    // afterwards does not redirect SaveFields.
    const bool two = m_nLevelFlag == 1;
    return {
        PlainRow(1048, 1166, QStringLiteral("Ozn. wyd.:"), two ? &Opis::edition2 : &Opis::edition),
        PlaceRow(1053, two ? &Opis::place2 : &Opis::place),
        PublisherRow(1100, two ? &Opis::publisher2 : &Opis::publisher),
        PlainRow(1093, 1169, QStringLiteral("Data wyd.:"), two ? &Opis::date2 : &Opis::date),
        PlainRow(1108, 1163, QStringLiteral("Objętość:"), two ? &Opis::extent2 : &Opis::extent),
        PlainRow(1115, 1164, QStringLiteral("Ilustracje:"), two ? &Opis::illustrations2 : &Opis::illustrations),
        PlainRow(1119, 1170, QStringLiteral("Format:"), two ? &Opis::dimensions2 : &Opis::dimensions),
        PlainRow(1123, 0, QStringLiteral("Dok. tow.:"), two ? &Opis::accompanying2 : &Opis::accompanying),
    };
}

// Renames captions only; the bindings stay, so with type flag 3 "Postać i czas:" is still kept in
// extent or extent2. "Dok. tow.:" has no label id and reads the same for every type.
void CExtentSubDlg::AdjustLabels()
{
    if (m_nTypeFlag == 3) {
        SetLabel(1166, QStringLiteral("Ozn. wersji:"));
        SetLabel(1734, QStringLiteral("Miejsce dystr..."));
        SetLabel(1817, QStringLiteral("Nazwa dystr..."));
        SetLabel(1169, QStringLiteral("Data dystr.:"));
        SetLabel(1163, QStringLiteral("Postać i czas:"));
        SetLabel(1164, QStringLiteral("Inne cechy fiz.:"));
        SetLabel(1170, QStringLiteral("Wymiary:"));
    } else if (m_nTypeFlag == 8) {
        SetLabel(1164, QStringLiteral("Inne cechy fiz.:"));
    }
}

// ---- CPlaybackSubDlg

CPlaybackSubDlg::CPlaybackSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_PLAYBACK)
{
}

// Has no edition row, so saving leaves edition and edition2 as they are. The playback speed has no
// member of its own here: it is kept in illustrations, or in illustrations2 for level flag 1, the
// same members that the extent page uses.
QVector<Row> CPlaybackSubDlg::Rows() const
{
    const bool two = m_nLevelFlag == 1;
    return {
        PlaceRow(1056, two ? &Opis::place2 : &Opis::place),
        PublisherRow(1103, two ? &Opis::publisher2 : &Opis::publisher),
        PlainRow(1095, 0, QStringLiteral("Data wyd.:"), two ? &Opis::date2 : &Opis::date),
        PlainRow(1110, 0, QStringLiteral("Postać i czas:"), two ? &Opis::extent2 : &Opis::extent),
        PlainRow(1116, 0, QStringLiteral("Prędkość odtw.:"), two ? &Opis::illustrations2 : &Opis::illustrations),
        PlainRow(1120, 0, QStringLiteral("Format:"), two ? &Opis::dimensions2 : &Opis::dimensions),
        PlainRow(1124, 0, QStringLiteral("Dok. tow.:"), two ? &Opis::accompanying2 : &Opis::accompanying),
    };
}

// ---- CCarrierSubDlg

CCarrierSubDlg::CCarrierSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_CARRIER)
{
}

QVector<Row> CCarrierSubDlg::Rows() const
{
    // Bound to the first level whatever m_nLevelFlag says. Only edit 1204 depends on the type:
    // flag 5 stores it in musicPresentation, any other in fileType.
    return {
        PlainRow(1203, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlainRow(1204, 1212, QStringLiteral("Rodz. dok."), m_nTypeFlag == 5 ? &Opis::musicPresentation : &Opis::fileType),
        PlaceRow(1205, &Opis::place),
        PublisherRow(1206, &Opis::publisher),
        PlainRow(1207, 0, QStringLiteral("Data wyd.:"), &Opis::date),
        PlainRow(1208, 1213, QStringLiteral("Nośnik fiz.:"), &Opis::extent),
        PlainRow(1209, 1214, QStringLiteral("Inne cechy fiz.:"), &Opis::illustrations),
        PlainRow(1210, 1215, QStringLiteral("Wymiary:"), &Opis::dimensions),
        PlainRow(1211, 0, QStringLiteral("Dok. tow.:"), &Opis::accompanying),
    };
}

// Tests the same flag as Rows(), and the two must agree: with 5, edit 1204 is bound to
// musicPresentation and its caption has to become "Postać zapisu:". The other three captions
// change while their members stay the same.
void CCarrierSubDlg::AdjustLabels()
{
    if (m_nTypeFlag != 5)
        return;
    SetLabel(1212, QStringLiteral("Postać zapisu:"));
    SetLabel(1213, QStringLiteral("Objętość:"));
    SetLabel(1214, QStringLiteral("Ilustracje:"));
    SetLabel(1215, QStringLiteral("Format:"));
}

// ---- CVersionSubDlg

CVersionSubDlg::CVersionSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_VERSION)
{
}

// Bound to second-level members only. Without place and publisher rows there are no dictionary
// buttons or boxes, and DictionaryOffer leaves both offers unticked.
QVector<Row> CVersionSubDlg::Rows() const
{
    return {
        PlainRow(1057, 0, QStringLiteral("Ozn. wersji:"), &Opis::edition2),
        PlainRow(1117, 0, QStringLiteral("Postać i czas:"), &Opis::extent2),
        PlainRow(1121, 0, QStringLiteral("Inne cechy fiz.:"), &Opis::illustrations2),
        PlainRow(1125, 0, QStringLiteral("Wymiary:"), &Opis::dimensions2),
        PlainRow(1171, 0, QStringLiteral("Dok. tow.:"), &Opis::accompanying2),
    };
}

// ---- CNumberingSubDlg

CNumberingSubDlg::CNumberingSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_NUMBERING)
{
}

// The physical description is one text in periodicalPhysical, so extent, illustrations and
// dimensions are not touched by this page.
QVector<Row> CNumberingSubDlg::Rows() const
{
    return {
        PlainRow(1051, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlainRow(1060, 0, QStringLiteral("Numeracja:"), &Opis::numbering),
        PlaceRow(1106, &Opis::place),
        PublisherRow(1098, &Opis::publisher),
        PlainRow(1118, 0, QStringLiteral("Data wyd.:"), &Opis::date),
        PlainRow(1113, 0, QStringLiteral("Opis fiz.:"), &Opis::periodicalPhysical),
    };
}

// ---- card-catalogue sources

CArticleSourceSubDlg::CArticleSourceSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_ARTICLE_SOURCE)
{
}

// Has a place row but no publisher row, so m_publisherEdit stays null and only a place can be
// offered to a dictionary. The periodical's title goes to hostTitle, while its year and number
// have members apart from date.
QVector<Row> CArticleSourceSubDlg::Rows() const
{
    return {
        PlainRow(1174, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlaceRow(1175, &Opis::place),
        PlainRow(1176, 0, QStringLiteral("Data wyd.:"), &Opis::date),
        PlainRow(1177, 0, QStringLiteral("Tytuł czas.:"), &Opis::hostTitle),
        PlainRow(1178, 0, QStringLiteral("Rok wyd.:"), &Opis::sourceYear),
        PlainRow(1179, 0, QStringLiteral("Numer:"), &Opis::sourceNumber),
        PlainRow(1180, 0, QStringLiteral("Strony:"), &Opis::sourcePages),
        PlainRow(1181, 0, QStringLiteral("Uwagi:"), &Opis::notes),
    };
}

CChapterSubDlg::CChapterSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_CHAPTER)
{
}

// hostTitle is bound to "Tytuł rozdz.:" here, whereas the article page keeps the periodical's
// title in it. Two pages bound to one member overwrite each other's text if both save into the
// same description.
QVector<Row> CChapterSubDlg::Rows() const
{
    return {
        PlainRow(1182, 0, QStringLiteral("Ozn. tomu:"), &Opis::hostVolume),
        PlainRow(1184, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlaceRow(1185, &Opis::place),
        PublisherRow(1186, &Opis::publisher),
        PlainRow(1187, 0, QStringLiteral("Data wyd.:"), &Opis::date),
        PlainRow(1188, 0, QStringLiteral("Stronice:"), &Opis::sourcePages),
        PlainRow(1189, 0, QStringLiteral("Tytuł rozdz.:"), &Opis::hostTitle),
    };
}

CHostItemSubDlg::CHostItemSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_HOST_ITEM)
{
}

// The order of the list is the order on screen. Edit and Label search by id, so 1183 may stand
// between 1201 and 1202.
QVector<Row> CHostItemSubDlg::Rows() const
{
    return {
        PlainRow(1195, 0, QStringLiteral("Tytuł własc.:"), &Opis::hostTitle),
        PlainRow(1196, 0, QStringLiteral("Ozn. odp.:"), &Opis::hostResponsibility),
        PlainRow(1197, 0, QStringLiteral("Ozn. tomu:"), &Opis::hostVolume),
        PlainRow(1198, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlaceRow(1199, &Opis::place),
        PublisherRow(1200, &Opis::publisher),
        PlainRow(1201, 0, QStringLiteral("Data wyd.:"), &Opis::date),
        PlainRow(1183, 0, QStringLiteral("Stronice:"), &Opis::sourcePages),
        PlainRow(1202, 0, QStringLiteral("Ilustracje:"), &Opis::illustrations),
    };
}

CVolumePublicationSubDlg::CVolumePublicationSubDlg()
    : CPublicationPage(CDescriptionEditorDlg::TPL_VOLUME_PUBLICATION)
{
}

// A subset of the host item page's members under control ids of its own; hostTitle, sourcePages
// and the other members absent here stay as they were when this page saves.
QVector<Row> CVolumePublicationSubDlg::Rows() const
{
    return {
        PlainRow(1190, 0, QStringLiteral("Ozn. tomu:"), &Opis::hostVolume),
        PlainRow(1191, 0, QStringLiteral("Ozn. wyd.:"), &Opis::edition),
        PlaceRow(1192, &Opis::place),
        PublisherRow(1193, &Opis::publisher),
        PlainRow(1194, 0, QStringLiteral("Data wyd.:"), &Opis::date),
    };
}
