#pragma once

#include "decoder/colour.h"
#include "main_window/cube_face.h"

#include <QFontMetrics>
#include <QImage>
#include <QWidget>

/// The cube diagram's drawing area. Everything is painted into a retained
/// image at 96 dpi pixels; paintEvent only copies the exposed part of it, so
/// faces stay exactly as painted through covering, hiding, minimising and
/// moves between screens (a high-DPI screen scales the whole image).
class CubeDiagram : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Width = 225;
    static constexpr int Height = 209;

    explicit CubeDiagram(QWidget *parent = nullptr);

    /// Paints one face: fill, one-pixel outline and label, the label and
    /// outline black or white by the fill (LabelColour). Nothing is erased.
    void DrawFace(const CubeFace &face, Colour fill);

    /// The retained image, as the area shows it.
    const QImage &image() const { return m_image; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QFont m_labelFont;
    QFontMetrics m_labelMetrics;
};
