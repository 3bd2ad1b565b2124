#pragma once
// The heading strip of the description editor: a background fading from black at the left to the
// button-face grey at the right, an embossed watermark at the right and the caption at the left.

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

class CVEYBannerStatic : public QWidget {
    Q_OBJECT
public:
    explicit CVEYBannerStatic(QWidget* parent = nullptr);

    QString m_faceName;     // caption font choice and the watermark's face
    QString m_watermark;
    quint32 m_captionColour; // 0x00BBGGRR

    void setText(const QString& text);
    QString text() const { return m_text; }

    // Grey of the band at distance d from the right edge of a banner w pixels wide.
    static int BandGrey(int buttonFaceGrey, int d, int w);
    static int BandWidth(int w) { return qMax(1, w / 128); }
    const QPixmap& Background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void BuildBackground();
    QString m_text;
    QPixmap m_background;
};
