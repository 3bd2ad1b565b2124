/*
 * Builds the About box once in the constructor and then only switches it between two fixed sizes.
 * The version texts come from the application object and are copied into labels and strips, so
 * later changes there do not show in an open box. One strip belongs to the layout; the other is
 * placed by hand in room that exists only while the box is expanded. The collapsed size, measured
 * once, is the base of every later size and position.
 */
#include "CAboutDlg.h"

#include "ui/CCreditsStatic.h"
#include "ui/CLogoStatic.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Colour of a run: red in the low byte.
constexpr int Rgb(int r, int g, int b)
{
    // Rgb(30, 90, 150) gives 0x965A1E. This is the reverse of QRgb's byte order, so the two kinds
    // of value must not be mixed.
    return r | (g << 8) | (b << 16);
}
constexpr int kWhite = Rgb(255, 255, 255);
} // namespace

CAboutDlg::CAboutDlg(const CVEY2000App& app, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("VEY Lumetra"));
    // Dark grey text on white.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(72, 74, 76));
    pal.setColor(QPalette::Text, QColor(72, 74, 76));
    setPalette(pal);
    setAutoFillBackground(true);
    if (const QFont* font = app.m_settings.AppFont())
        setFont(*font);

    m_logo = new CLogoStatic(this);
    m_logo->setObjectName(QStringLiteral("logo1546"));
    m_logo->setFixedSize(m_logo->Picture().size());

    auto* fields = new QGridLayout;
    // Adds one row of caption and value and returns the value label, so that the caller can keep
    // it in a member.
    auto field = [&](int row, const QString& label, const QString& value, const char* name) {
        fields->addWidget(new QLabel(label, this), row, 0);
        auto* v = new QLabel(value, this);
        v->setObjectName(QLatin1String(name));
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addWidget(v, row, 1);
        return v;
    };
    m_programVersion = field(0, QStringLiteral("Wersja programu:"), ProgramVersionText(), "field1429");
    m_databaseVersion = field(1, QStringLiteral("Wersja bazy:"), app.m_dbVersionText, "field1563");
    m_sqlVersion = field(2, QStringLiteral("Wersja sql:"), app.m_serverVersion, "field1564");
    fields->setColumnStretch(1, 1);

    m_strip1625 = new CCreditsStatic(this);
    m_strip1625->setObjectName(QStringLiteral("credits1625"));
    m_strip1625->setFixedHeight(16);
    m_strip1625->AddText(QStringLiteral("VEY Lumetra "), Rgb(30, 90, 150) | CVEYRichLabelItem::Bold, kWhite);
    m_strip1625->AddText(QStringLiteral("- program dla bibliotek szkolnych  "), Rgb(72, 74, 76), kWhite);
    m_strip1625->StartCredits();

    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);
    layout->addLayout(fields);
    layout->addWidget(m_strip1625);
    layout->addWidget(ok);

    // The bottom strip of the expanded form lies outside the layout, across the last 18 pixels.
    m_strip1624 = new CCreditsStatic(this);
    m_strip1624->setObjectName(QStringLiteral("credits1624"));
    m_strip1624->AddText(QStringLiteral("Wersja programu ") + ProgramVersionText(), Rgb(72, 74, 76), kWhite);
    m_strip1624->AddText(QStringLiteral("  ·  wersja bazy ") + app.m_dbVersionText, Rgb(72, 74, 76), kWhite);
    if (!app.m_mainDbName.isEmpty())
        m_strip1624->AddText(QStringLiteral("  ·  baza ") + app.m_mainDbName, Rgb(72, 74, 76), kWhite);
    m_strip1624->StartCredits();
    // Hidden explicitly, because Qt otherwise shows a child together with its dialog.
    m_strip1624->hide();
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Measured at the first show only. Once the box is expanded the bottom margin is 20 larger,
    // and a new sizeHint would count those pixels into the collapsed size.
    if (!m_collapsedSize.isValid()) {
        m_collapsedSize = sizeHint();
        setFixedSize(m_collapsedSize);
    }
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ToggleExpanded();
    QDialog::mousePressEvent(event);
}

void CAboutDlg::ToggleExpanded()
{
    // The method is public and can be called before the first show, when showEvent has not
    // measured the size yet.
    if (!m_collapsedSize.isValid()) {
        m_collapsedSize = sizeHint();
        setFixedSize(m_collapsedSize);
    }
    m_expanded = !m_expanded;
    if (m_expanded) {
        // The layout keeps its place; the strip takes the new room below it.
        QMargins m = layout()->contentsMargins();
        // Window and bottom margin grow by the same 20 pixels, so the logo, fields and upper strip
        // keep their room. A box 300 high becomes 320, with the layout's contents still ending
        // where they did.
        m.setBottom(m.bottom() + 20);
        layout()->setContentsMargins(m);
        setFixedSize(m_collapsedSize.width(), m_collapsedSize.height() + 20);
        PlaceBottomStrip();
        m_strip1624->show();
        m_strip1624->raise();
    } else {
        m_strip1624->hide();
        QMargins m = layout()->contentsMargins();
        // Takes off exactly what expanding added; any other number would shift the contents a
        // little more with every pair of clicks.
        m.setBottom(m.bottom() - 20);
        layout()->setContentsMargins(m);
        setFixedSize(m_collapsedSize);
    }
}

void CAboutDlg::PlaceBottomStrip()
{
    // For a collapsed height of 300, h is 320 and the strip runs from 302 to 318: wholly inside
    // the added room, with 2 pixels left below it.
    const int h = m_collapsedSize.height() + 20;
    m_strip1624->setGeometry(0, h - 18, m_collapsedSize.width(), 16);
}
